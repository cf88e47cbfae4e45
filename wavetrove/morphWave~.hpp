// morphWave~'s object record, as the host lays it out; the tests include it too.
#pragma once

#include <m_pd.h>

typedef struct _morphWave {
    t_object obj;
    t_float x_f;
    float x_phase;
    float x_sifactor;  // sample increment: phase units per sample for 1 Hz
    float x_twopi;
    float x_sr;
} t_morphWave;
