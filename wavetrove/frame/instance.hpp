// What a class keeps for each Pd instance of the process. Hosts that embed Pd may run
// several instances at once, each on a thread of its own (a plugin per copy in a DAW,
// libpd built with PDINSTANCE), and each instance has its own symbol table; gensym
// answers from the current one's. So a record bound to a symbol is per instance, and
// an instance's objects are created under that instance's lock: no two threads touch
// one record at once. Ordinary Pd has one instance, so one record per session.
#pragma once

#include <m_pd.h>

#include <cstdint>

namespace wavetrove {

struct instance_record {
    t_pd pd;  // a hidden object, never typed into a patch: bound to its symbol only
    std::uint32_t objects_created;  // strayWave~'s, which seed their generators from the count
    bool arguments_hinted;          // the hint for creation arguments is posted once an instance
};

// Each class's records' class, made at its setup before the class itself, and only read
// after: the host loads a module under its global lock, before any object of it exists.
// Each finds its own record under the shared symbol by that class.
template <class Shape>
inline t_class *instance_record_class = nullptr;

template <class Shape>
void register_instance_record() {
    instance_record_class<Shape> =
        class_new(gensym("wavetrove instance"), nullptr, nullptr, sizeof(instance_record), CLASS_PD, A_NULL);
}

// The class's record of the current instance, made on first use. It lives as long as
// the process: an instance freed by its host leaves it behind (a few bytes).
template <class Shape>
instance_record &this_instance() {
    t_symbol *name = gensym("wavetrove instance");
    t_class *record_class = instance_record_class<Shape>;
    if (t_pd *found = pd_findbyclass(name, record_class)) return *reinterpret_cast<instance_record *>(found);
    auto *made = reinterpret_cast<instance_record *>(pd_new(record_class));
    made->objects_created = 0;
    made->arguments_hinted = false;
    pd_bind(&made->pd, name);
    return *made;
}

}  // namespace wavetrove
