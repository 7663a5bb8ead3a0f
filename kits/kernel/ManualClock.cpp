/*
 * Holds one manual time for the whole process, which stands in for the steady clock while a flag
 * is set, and a list of the running loops to wake. Each change stores the new time or flag first,
 * then pokes the loops and waits, so on return no loop is still sleeping on a wakeup time it read
 * before.
 */
#include <ManualClock.h>

#include "ClockInternal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Written after sTime with release and read with acquire, so a reader that sees true also sees the
// start time.
std::atomic<bool> sEnabled{false};
std::atomic<bigtime_t> sTime{0};

struct Listeners {
	std::mutex mutex;
	std::vector<std::shared_ptr<clock_internal::ClockListener>> list;
};

Listeners& listeners()
{
	// Never deleted, so a loop that ends while static objects are destroyed can still lock it.
	static Listeners* instance = new Listeners;
	return *instance;
}

// A copy, so Poke() and Done() run without the list's mutex; the shared pointers keep a listener
// alive if it is removed meanwhile.
std::vector<std::shared_ptr<clock_internal::ClockListener>> snapshot()
{
	Listeners& all = listeners();
	std::lock_guard<std::mutex> guard(all.mutex);
	return all.list;
}

// Pokes every loop and waits until each has re-read its wakeup time.
void poke_all_and_wait()
{
	auto list = snapshot();
	std::vector<uint64> tickets;
	tickets.reserve(list.size());
	for (auto& listener : list)
		tickets.push_back(listener->Poke());
	// Poking all loops before waiting for one lets them re-read side by side.
	for (size_t i = 0; i < list.size(); i++) {
		while (!list[i]->Done(tickets[i]))
			std::this_thread::sleep_for(std::chrono::microseconds(50));
	}
}

}  // namespace

namespace clock_internal {

bigtime_t monotonic_time()
{
	return std::chrono::duration_cast<std::chrono::microseconds>(
		std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

bool manual_time(bigtime_t* now)
{
	if (!sEnabled.load(std::memory_order_acquire))
		return false;
	*now = sTime.load();
	return true;
}

void add_listener(std::shared_ptr<ClockListener> listener)
{
	Listeners& all = listeners();
	std::lock_guard<std::mutex> guard(all.mutex);
	all.list.push_back(std::move(listener));
}

void remove_listener(ClockListener* listener)
{
	Listeners& all = listeners();
	std::lock_guard<std::mutex> guard(all.mutex);
	all.list.erase(std::remove_if(all.list.begin(), all.list.end(),
					   [listener](const auto& item) { return item.get() == listener; }),
		all.list.end());
}

}  // namespace clock_internal

void manual_clock_enable(bigtime_t start)
{
	sTime = start;
	sEnabled.store(true, std::memory_order_release);
	poke_all_and_wait();
}

void manual_clock_advance(bigtime_t delta)
{
	// A delta of zero or less leaves the time alone but still makes the loops re-read it; near
	// INT64_MAX the sum stops there instead of wrapping.
	if (delta > 0)
		sTime = clock_internal::saturating_add(sTime.load(), delta);
	poke_all_and_wait();
}

void manual_clock_disable()
{
	sEnabled.store(false, std::memory_order_release);
	poke_all_and_wait();
}

bool manual_clock_enabled()
{
	return sEnabled.load(std::memory_order_acquire);
}
