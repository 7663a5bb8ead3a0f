/*
 * Turns a failed std::thread construction into a status, after checking an optional countdown of
 * permitted starts.
 */
#include "ThreadStart.h"

#include <atomic>
#include <new>
#include <system_error>

namespace lumo {

namespace {

std::atomic<int32> sAllowedForTests{-1};

} // namespace

status_t start_thread(std::thread* outThread, std::function<void()> body)
{
	int32 allowed = sAllowedForTests.load();
	while (allowed >= 0) {
		if (allowed == 0)
			return B_NO_MORE_THREADS;
		// On failure the exchange reloads allowed and the loop tests it again, so two threads
		// cannot both spend the last permit.
		if (sAllowedForTests.compare_exchange_weak(allowed, allowed - 1))
			break;
	}
	try {
		*outThread = std::thread(std::move(body));
	} catch (const std::system_error&) {
		return B_NO_MORE_THREADS;
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return B_OK;
}

void limit_thread_starts_for_tests(int32 allowed)
{
	sAllowedForTests.store(allowed);
}

} // namespace lumo
