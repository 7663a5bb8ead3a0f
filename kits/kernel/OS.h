#ifndef LUMO_OS_H
#define LUMO_OS_H

// The kernel calls the kits and the viewer use.

#include <SupportDefs.h>

// Microseconds of a monotonic clock.
bigtime_t system_time();
// Seconds since 1970, from the wall clock.
uint32 real_time_clock();
status_t snooze(bigtime_t microseconds);
thread_id find_thread(const char* name);  // nullptr: the calling thread

// A negative errno value as the kits report it (ENOENT -> B_ENTRY_NOT_FOUND,
// EACCES -> B_PERMISSION_DENIED, ...; others -> -errno).
status_t status_from_errno(int error);

#endif
