#ifndef LUMO_LOOPER_CORE_H
#define LUMO_LOOPER_CORE_H

// Kit-internal: what other threads may touch of a looper. A looper's core
// outlives the looper itself for as long as anyone holds it, so a thread
// that found it in the registry can lock, post or wait without touching a
// deleted looper. Not for the viewer.

#include <Message.h>
#include <OS.h>

#include "ClockInternal.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

class BHandler;
class BLooper;

struct QueuedMessage {
	std::unique_ptr<BMessage> message;
	int32 handlerToken;
};

struct LooperCore : clock_internal::ClockListener {
	BLooper* looper = nullptr;
	int32 id = 0;

	// The looper's recursive lock. `dead` makes every later Lock() fail and
	// wakes those waiting.
	std::mutex lockMutex;
	std::condition_variable lockCv;
	thread_id owner = -1;
	int32 count = 0;
	bool dead = false;

	// The queue.
	std::mutex queueMutex;
	std::condition_variable queueCv;
	std::deque<QueuedMessage> queue;
	bool quitRequested = false;
	size_t inFlight = 0;  // moved out of the queue, not yet dispatched
	bool running = false;
	// Messages queued before Run() count as work (the application's loop,
	// which tests often start on another thread just after posting).
	bool busyBeforeRun = false;
	bool ended = false;

	thread_id thread = -1;
	std::thread threadHandle;

	// Pokes from WakeLoop() and the manual clock; `checked` is the count
	// of pokes the loop had seen when it last re-read its wakeup time.
	std::atomic<uint64> pokes{0};
	std::atomic<uint64> checked{0};

	status_t Acquire(bigtime_t timeout);
	void Release();

	uint64 Poke() override;
	bool Done(uint64 ticket) override;
};

// The registry of live loopers and handlers.
struct AppRegistry {
	std::mutex mutex;
	std::unordered_map<const BLooper*, std::shared_ptr<LooperCore>> loopers;
	std::map<int32, std::shared_ptr<LooperCore>> loopersByID;
	std::unordered_map<int32, BHandler*> handlers;
	int32 nextLooperID = 1;
	int32 nextHandlerToken = 1;
	// Bumped on every post, so WaitForAllIdle() notices work that moved
	// between loopers while it looked.
	std::atomic<uint64> activity{0};

	static AppRegistry& Get();
	// Both under `mutex`.
	std::shared_ptr<LooperCore> FindLocked(const BLooper* looper);
	std::shared_ptr<LooperCore> FindLocked(int32 id);
};

thread_id current_thread_id();

#endif
