#pragma once
// Priorities as clients give them (the priority classes and thread priorities they know) and
// what the service makes of them: a class becomes the nice value of all the service's
// threads, a thread priority an offset from it for the job thread. No class reaches real
// time: the highest a client gets is the "high" class.

#include <cstdint>
#include <sys/types.h>

namespace qr::host {

inline constexpr int32_t idle_priority_class = 0x40;
inline constexpr int32_t below_normal_priority_class = 0x4000;
inline constexpr int32_t normal_priority_class = 0x20;
inline constexpr int32_t above_normal_priority_class = 0x8000;
inline constexpr int32_t high_priority_class = 0x80;
inline constexpr int32_t realtime_priority_class = 0x100;

inline constexpr int32_t thread_priority_idle = -15;
inline constexpr int32_t thread_priority_normal = 0;
inline constexpr int32_t thread_priority_time_critical = 15;

// The nice value of a class; an unknown class counts as normal, real time as high.
int nice_of_class(int32_t priority_class);
// The nice value of a thread priority over the class's value, kept within what the class
// "high" allows and the system's lowest.
int nice_of_thread(int32_t priority_class, int32_t thread_priority);
// The class a known class stays, real time capped to high; an unknown class is normal.
int32_t capped_class(int32_t priority_class);

// Sets the nice value of every thread of this process; false when the system refused one.
bool set_process_nice(int nice);
// Sets the nice value of one thread (its system id).
bool set_thread_nice(pid_t thread, int nice);

}  // namespace qr::host
