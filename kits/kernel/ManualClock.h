#ifndef LUMO_MANUAL_CLOCK_H
#define LUMO_MANUAL_CLOCK_H

// A clock that tests drive by hand. While it is enabled, system_time()
// returns the manual time, real_time_clock() its whole seconds, and no
// looper wakes on real time: a looper whose
// NextWakeupTime() has come wakes only when manual_clock_advance() gets
// there. Enable and disable it from the test's thread, never while a looper
// is in the middle of reading the clock for something that must be steady.

#include <SupportDefs.h>

// Starts the manual clock at `start` microseconds.
void manual_clock_enable(bigtime_t start);
// Moves the manual time forwards, makes every running looper re-read its
// NextWakeupTime() and returns once each of them has done so and called
// WakeUp() where that time had come (the calls are finished on return).
// Call it from a thread that holds no looper lock.
void manual_clock_advance(bigtime_t delta);
// Back to the real clock; every looper re-reads its wakeup time.
void manual_clock_disable();
bool manual_clock_enabled();

#endif
