#ifndef LUMO_CLOCK_INTERNAL_H
#define LUMO_CLOCK_INTERNAL_H

// Between the kernel's clock and the loopers; not for the viewer.

#include <SupportDefs.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace clock_internal {

bigtime_t monotonic_time();

// a + b held at the ends of the range instead of wrapping round: a time
// beyond the last microsecond is the last microsecond, which the loopers
// read as never (B_INFINITE_TIMEOUT).
inline bigtime_t saturating_add(bigtime_t a, bigtime_t b)
{
	bigtime_t sum;
	if (!__builtin_add_overflow(a, b, &sum))
		return sum;
	return b > 0 ? INT64_MAX : INT64_MIN;
}

// The steady clock's time point for `when` on the monotonic clock, in
// microseconds. False when the steady clock cannot express it (it counts in
// nanoseconds, so it ends some 292 years after its epoch): a wait for such
// a time is a wait without end, and converting it anyway would wrap it
// into the past and make the wait return at once, again and again. Times
// before the epoch are the epoch: long gone either way.
inline bool steady_deadline(bigtime_t when, std::chrono::steady_clock::time_point* deadline)
{
	using Ticks = std::chrono::steady_clock::duration;
	constexpr bigtime_t kTicksPerMicrosecond
		= Ticks::period::den / (Ticks::period::num * 1000000);
	static_assert(kTicksPerMicrosecond >= 1, "the steady clock counts at least microseconds");
	constexpr bigtime_t kLatest = INT64_MAX / kTicksPerMicrosecond;
	if (when > kLatest)
		return false;
	*deadline = std::chrono::steady_clock::time_point(
		std::chrono::microseconds(when < 0 ? 0 : when));
	return true;
}
// True and the manual time while the manual clock is enabled.
bool manual_time(bigtime_t* now);

// The loopers register how to be woken by manual_clock_advance().
struct ClockListener {
	// Makes the loop re-read its wakeup time; returns a ticket that
	// Waited() compares against.
	virtual uint64 Poke() = 0;
	// True once the loop has re-read its wakeup time after Poke() returned
	// `ticket` (or the loop has ended).
	virtual bool Done(uint64 ticket) = 0;
	virtual ~ClockListener() = default;
};

// Called for every looper while its loop runs.
void add_listener(std::shared_ptr<ClockListener> listener);
void remove_listener(ClockListener* listener);

}  // namespace clock_internal

#endif
