#ifndef LUMO_CLOCK_INTERNAL_H
#define LUMO_CLOCK_INTERNAL_H

// Between the kernel's clock and the loopers; not for the viewer.

#include <SupportDefs.h>

#include <memory>

namespace clock_internal {

bigtime_t monotonic_time();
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
