#ifndef LUMO_THREAD_START_H
#define LUMO_THREAD_START_H

// Kit-internal: starting a thread without an exception. std::thread throws
// std::system_error when the system gives no more threads (a small
// RLIMIT_NPROC, a full thread table); the kits turn that into a status, so
// that a looper fails its Run and the thread pool does with fewer workers.

#include <functional>
#include <thread>

#include <SupportDefs.h>

namespace lumo {

// Starts body on *outThread. B_OK, or B_NO_MORE_THREADS (B_NO_MEMORY when
// the body itself cannot be copied) with *outThread left as it was.
status_t start_thread(std::thread* outThread, std::function<void()> body);

// Tests: only `allowed' more starts succeed, the later ones fail as if the
// system had no thread left; -1 lifts the limit.
void limit_thread_starts_for_tests(int32 allowed);

} // namespace lumo

#endif
