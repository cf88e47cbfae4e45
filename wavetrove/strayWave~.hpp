// strayWave~'s object record, as the host lays it out; the tests include it too.
#pragma once

#include <m_pd.h>

#include <cstdint>

typedef struct _strayWave {
    t_object obj;
    t_float x_f;
    float x_phase;
    float x_random_sample;      // the new level, where the glide ends (0 to 1)
    float x_old_random_sample;  // the old level, where it starts
    float x_sifactor;           // sample increment: phase units per sample for 1 Hz
    float x_twopi;
    float x_sr;
    std::uint32_t x_randval;  // the object's own candidate generator, carried from block to block
    std::uint32_t x_seed;     // where the generator started: further channels derive theirs from it
} t_strayWave;
