#include <Looper.h>

#include <AppDefs.h>
#include <ManualClock.h>
#include <Message.h>

#include "LooperCore.h"
#include "ReceivedFiles.h"
#include "ThreadStart.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// Thread rules of the loop:
// - the loop thread takes the looper's lock for each wakeup check, each
//   message and each WakeUp(), and holds nothing else while user code runs;
// - the queue mutex is held only to move messages in or out, never while a
//   message is dispatched, so posting never waits for a dispatch;
// - the registry mutex is held only for lookups, never while waiting for a
//   looper's lock.

// Functions that may be called through a stale pointer look `this` up in
// the registry before anything else; the sanitizer's type check on the
// call itself would read the freed object, so it is off for them.
#define STALE_POINTER_SAFE __attribute__((no_sanitize("vptr")))

namespace {

// WakeUp() calls in a row before the queue gets its turn, should a
// looper's wakeup time lag behind the clock.
const int kMaxWakeUpsInARow = 64;

}  // namespace

thread_id current_thread_id()
{
	static thread_local thread_id tid = static_cast<thread_id>(syscall(SYS_gettid));
	return tid;
}

AppRegistry& AppRegistry::Get()
{
	// Never destroyed: loopers may still unregister while the process exits.
	static AppRegistry* registry = new AppRegistry;
	return *registry;
}

std::shared_ptr<LooperCore> AppRegistry::FindLocked(const BLooper* looper)
{
	auto it = loopers.find(looper);
	return it == loopers.end() ? nullptr : it->second;
}

std::shared_ptr<LooperCore> AppRegistry::FindLocked(int32 id)
{
	auto it = loopersByID.find(id);
	return it == loopersByID.end() ? nullptr : it->second;
}

static std::shared_ptr<LooperCore> find_core(const BLooper* looper)
{
	AppRegistry& registry = AppRegistry::Get();
	std::lock_guard<std::mutex> guard(registry.mutex);
	return registry.FindLocked(looper);
}

static std::shared_ptr<LooperCore> find_core(int32 id)
{
	AppRegistry& registry = AppRegistry::Get();
	std::lock_guard<std::mutex> guard(registry.mutex);
	return registry.FindLocked(id);
}

status_t LooperCore::Acquire(bigtime_t timeout)
{
	thread_id me = current_thread_id();
	std::unique_lock<std::mutex> guard(lockMutex);
	if (owner == me) {
		count++;
		return B_OK;
	}
	if (dead)
		return B_BAD_VALUE;
	auto free = [this] { return owner == -1 || dead; };
	// A timeout too long for the steady clock is no timeout at all.
	std::chrono::steady_clock::time_point deadline;
	bool endless = timeout == B_INFINITE_TIMEOUT
		|| (timeout > 0
			&& !clock_internal::steady_deadline(
				clock_internal::saturating_add(clock_internal::monotonic_time(), timeout),
				&deadline));
	if (endless) {
		lockCv.wait(guard, free);
	} else if (timeout <= 0) {
		if (!free())
			return B_WOULD_BLOCK;
	} else if (!lockCv.wait_until(guard, deadline, free)) {
		return B_TIMED_OUT;
	}
	if (dead)
		return B_BAD_VALUE;
	owner = me;
	count = 1;
	return B_OK;
}

void LooperCore::Release()
{
	std::lock_guard<std::mutex> guard(lockMutex);
	if (owner != current_thread_id() || count <= 0)
		return;
	if (--count == 0) {
		owner = -1;
		lockCv.notify_all();
	}
}

uint64 LooperCore::Poke()
{
	uint64 ticket;
	{
		std::lock_guard<std::mutex> guard(queueMutex);
		ticket = ++pokes;
	}
	queueCv.notify_all();
	return ticket;
}

bool LooperCore::Done(uint64 ticket)
{
	std::lock_guard<std::mutex> guard(queueMutex);
	return !running || ended || quitRequested || checked.load() >= ticket;
}

// #pragma mark - BLooper

BLooper::BLooper(const char* name, int32, int32)
	: BHandler(name),
	  fCore(std::make_shared<LooperCore>())
{
	fCore->looper = this;
	AppRegistry& registry = AppRegistry::Get();
	std::lock_guard<std::mutex> guard(registry.mutex);
	fID = registry.nextLooperID++;
	fCore->id = fID;
	registry.loopers[this] = fCore;
	registry.loopersByID[fID] = fCore;
	fLooper = this;
	fHandlers.push_back(this);
}

BLooper::~BLooper()
{
	_Unregister();
	_StopAndJoin();
	{
		std::lock_guard<std::mutex> guard(fCore->queueMutex);
		fCore->queue.clear();
	}
	AppRegistry& registry = AppRegistry::Get();
	{
		std::lock_guard<std::mutex> guard(registry.mutex);
		for (BHandler* handler : fHandlers)
			handler->fLooper = nullptr;
	}
	fHandlers.clear();
	if (fOwnsCurrent)
		delete fCurrentMessage;
	fCurrentMessage = nullptr;
}

void BLooper::_Unregister()
{
	AppRegistry& registry = AppRegistry::Get();
	{
		std::lock_guard<std::mutex> guard(registry.mutex);
		auto it = registry.loopers.find(this);
		if (it != registry.loopers.end() && it->second == fCore)
			registry.loopers.erase(it);
		registry.loopersByID.erase(fID);
	}
	{
		std::lock_guard<std::mutex> guard(fCore->lockMutex);
		fCore->dead = true;
	}
	fCore->lockCv.notify_all();
	{
		std::lock_guard<std::mutex> guard(fCore->queueMutex);
		fCore->quitRequested = true;
	}
	fCore->queueCv.notify_all();
}

void BLooper::_StopAndJoin()
{
	if (!fCore->threadHandle.joinable())
		return;
	if (fCore->threadHandle.get_id() == std::this_thread::get_id())
		fCore->threadHandle.detach();
	else
		fCore->threadHandle.join();
}

STALE_POINTER_SAFE status_t BLooper::PostMessage(uint32 command)
{
	BMessage message(command);
	return PostMessage(&message, nullptr);
}

STALE_POINTER_SAFE status_t BLooper::PostMessage(BMessage* message)
{
	return PostMessage(message, nullptr);
}

STALE_POINTER_SAFE status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
	BMessage message(command);
	return PostMessage(&message, handler, replyTo);
}

STALE_POINTER_SAFE status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler*)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	int32 token = -1;
	if (handler != nullptr) {
		// Only the pointers are compared: `this` may be stale.
		AppRegistry& registry = AppRegistry::Get();
		std::lock_guard<std::mutex> guard(registry.mutex);
		auto it = registry.handlers.find(handler->fToken);
		if (it == registry.handlers.end() || it->second != handler)
			return B_BAD_HANDLER;
		if (handler->fLooper != this)
			return B_MISMATCHED_VALUES;
		token = handler->fToken;
	}
	return _Post(message, token);
}

// Queues a copy of the message for the handler; fails once the looper quits.
static status_t enqueue(const std::shared_ptr<LooperCore>& core, const BMessage* message,
	int32 handlerToken)
{
	if (core == nullptr)
		return B_BAD_VALUE;
	auto copy = std::make_unique<BMessage>(*message);
	{
		std::lock_guard<std::mutex> guard(core->queueMutex);
		if (core->quitRequested)
			return B_BAD_VALUE;
		core->queue.push_back({std::move(copy), handlerToken});
		AppRegistry::Get().activity++;
	}
	core->queueCv.notify_all();
	return B_OK;
}

STALE_POINTER_SAFE status_t BLooper::_Post(const BMessage* message, int32 handlerToken)
{
	return enqueue(find_core(this), message, handlerToken);
}

status_t BLooper::PostToID(int32 looperID, int32 handlerToken, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	return enqueue(find_core(looperID), message, handlerToken);
}

BLooper* BLooper::LockLooperID(int32 looperID, bigtime_t timeout, status_t* error)
{
	std::shared_ptr<LooperCore> core = find_core(looperID);
	status_t status = core != nullptr ? core->Acquire(timeout) : B_BAD_VALUE;
	if (error != nullptr)
		*error = status;
	// The core's looper pointer is valid while its lock is held and the core
	// is not dead.
	return status == B_OK ? core->looper : nullptr;
}

BLooper* BLooper::LooperForID(int32 looperID)
{
	std::shared_ptr<LooperCore> core = find_core(looperID);
	return core != nullptr ? core->looper : nullptr;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler == nullptr)
		return;
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		if (QuitRequested())
			Quit();
		return;
	}
	handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

BMessage* BLooper::CurrentMessage() const
{
	return fCurrentMessage;
}

BMessage* BLooper::DetachCurrentMessage()
{
	BMessage* message = fCurrentMessage;
	fOwnsCurrent = false;
	fCurrentMessage = nullptr;
	return message;
}

bool BLooper::IsMessageWaiting() const
{
	std::lock_guard<std::mutex> guard(fCore->queueMutex);
	return !fCore->queue.empty();
}

void BLooper::AddHandler(BHandler* handler)
{
	if (handler == nullptr || handler == this)
		return;
	if (handler->fLooper != nullptr && handler->fLooper != this)
		handler->fLooper->RemoveHandler(handler);
	if (handler->fLooper == this)
		return;
	AppRegistry& registry = AppRegistry::Get();
	std::lock_guard<std::mutex> guard(registry.mutex);
	handler->fLooper = this;
	fHandlers.push_back(handler);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
	if (handler == nullptr || handler == this || handler->fLooper != this)
		return false;
	AppRegistry& registry = AppRegistry::Get();
	std::lock_guard<std::mutex> guard(registry.mutex);
	handler->fLooper = nullptr;
	fHandlers.erase(std::remove(fHandlers.begin(), fHandlers.end(), handler), fHandlers.end());
	if (fPreferred == handler)
		fPreferred = nullptr;
	return true;
}

int32 BLooper::CountHandlers() const
{
	return static_cast<int32>(fHandlers.size());
}

BHandler* BLooper::HandlerAt(int32 index) const
{
	if (index < 0 || index >= CountHandlers())
		return nullptr;
	return fHandlers[index];
}

int32 BLooper::IndexOf(BHandler* handler) const
{
	auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
	return it == fHandlers.end() ? -1 : static_cast<int32>(it - fHandlers.begin());
}

BHandler* BLooper::PreferredHandler() const
{
	return fPreferred;
}

void BLooper::SetPreferredHandler(BHandler* handler)
{
	if (handler != nullptr && handler->fLooper != this)
		return;
	fPreferred = handler;
}

thread_id BLooper::Run()
{
	std::shared_ptr<LooperCore> core = fCore;
	{
		std::lock_guard<std::mutex> guard(core->queueMutex);
		if (core->running || core->ended)
			return B_ALREADY_RUNNING;
		if (core->quitRequested)
			return B_BAD_VALUE;
		core->running = true;
	}
	// Before the thread starts, so the manual clock never misses it.
	clock_internal::add_listener(core);
	std::mutex startMutex;
	std::condition_variable started;
	thread_id tid = -1;
	// Held until the handle is stored: a loop that quits at once must find
	// it to detach itself, or the handle would be left joinable.
	std::unique_lock<std::mutex> guard(startMutex);
	status_t startStatus = lumo::start_thread(&core->threadHandle, [this, core, &startMutex, &started, &tid] {
		// Names show in debuggers and top; Linux keeps 15 bytes.
		std::string name = Name() != nullptr ? Name() : "looper";
		pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
		{
			// Notified under the lock: Run() may return, and its condition
			// variable go, as soon as it sees the id.
			std::lock_guard<std::mutex> guard(startMutex);
			tid = current_thread_id();
			core->thread = tid;
			started.notify_all();
		}
		_Loop();
	});
	if (startStatus != B_OK) {
		// Not running, as before the call: the caller may try again or
		// delete the looper.
		clock_internal::remove_listener(core.get());
		std::lock_guard<std::mutex> queueGuard(core->queueMutex);
		core->running = false;
		return startStatus;
	}
	started.wait(guard, [&tid] { return tid != -1; });
	return tid;
}

void BLooper::RunInCallingThread()
{
	std::shared_ptr<LooperCore> core = fCore;
	{
		std::lock_guard<std::mutex> guard(core->queueMutex);
		if (core->running || core->ended)
			return;
		core->running = true;
		core->thread = current_thread_id();
	}
	clock_internal::add_listener(core);
	fRunsInCallingThread = true;
	_Loop();
}

bool BLooper::IsQuitting() const
{
	std::lock_guard<std::mutex> guard(fCore->queueMutex);
	return fCore->quitRequested;
}

STALE_POINTER_SAFE void BLooper::Quit()
{
	std::shared_ptr<LooperCore> core = find_core(this);
	if (core == nullptr)
		return;
	bool ownThread;
	{
		std::lock_guard<std::mutex> guard(core->queueMutex);
		ownThread = core->running && !core->ended && core->thread == current_thread_id();
	}
	if (fRunsInCallingThread) {
		// The loop returns to whoever runs it; that one deletes the looper.
		{
			std::lock_guard<std::mutex> guard(core->queueMutex);
			core->quitRequested = true;
		}
		core->queueCv.notify_all();
		return;
	}
	if (ownThread) {
		// The loop sees this after the current message and deletes us.
		{
			std::lock_guard<std::mutex> guard(core->queueMutex);
			core->quitRequested = true;
		}
		return;
	}
	if (core->Acquire(B_INFINITE_TIMEOUT) != B_OK)
		return;  // quit or deleted meanwhile
	// Dead before the thread is joined: the loop, waiting for the lock or
	// for messages, gives up instead of dispatching again.
	_Unregister();
	_StopAndJoin();
	delete this;
}

bool BLooper::QuitRequested()
{
	return true;
}

STALE_POINTER_SAFE bool BLooper::Lock()
{
	return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

STALE_POINTER_SAFE status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
	std::shared_ptr<LooperCore> core = find_core(this);
	if (core == nullptr)
		return B_BAD_VALUE;
	return core->Acquire(timeout);
}

void BLooper::Unlock()
{
	fCore->Release();
}

bool BLooper::IsLocked() const
{
	std::lock_guard<std::mutex> guard(fCore->lockMutex);
	return fCore->owner == current_thread_id();
}

thread_id BLooper::LockingThread() const
{
	std::lock_guard<std::mutex> guard(fCore->lockMutex);
	return fCore->owner;
}

int32 BLooper::CountLocks() const
{
	std::lock_guard<std::mutex> guard(fCore->lockMutex);
	return fCore->count;
}

thread_id BLooper::Thread() const
{
	std::lock_guard<std::mutex> guard(fCore->queueMutex);
	return fCore->running && !fCore->ended ? fCore->thread : -1;
}

BLooper* BLooper::LooperForThread(thread_id thread)
{
	AppRegistry& registry = AppRegistry::Get();
	std::lock_guard<std::mutex> guard(registry.mutex);
	for (auto& [id, core] : registry.loopersByID) {
		std::lock_guard<std::mutex> queueGuard(core->queueMutex);
		if (core->running && !core->ended && core->thread == thread)
			return core->looper;
	}
	return nullptr;
}

void BLooper::DispatchFinished()
{
}

bigtime_t BLooper::NextWakeupTime()
{
	return B_INFINITE_TIMEOUT;
}

void BLooper::WakeUp()
{
}

STALE_POINTER_SAFE void BLooper::WakeLoop()
{
	std::shared_ptr<LooperCore> core = find_core(this);
	if (core != nullptr)
		core->Poke();
}

bool BLooper::_Idle() const
{
	std::lock_guard<std::mutex> guard(fCore->queueMutex);
	return !fCore->running || fCore->ended || (fCore->queue.empty() && fCore->inFlight == 0);
}

bool BLooper::WaitForAllIdle(bigtime_t timeout)
{
	AppRegistry& registry = AppRegistry::Get();
	auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(
		std::min<bigtime_t>(timeout, bigtime_t(3600) * 1000000));
	for (;;) {
		uint64 before = registry.activity.load();
		std::vector<std::shared_ptr<LooperCore>> cores;
		{
			std::lock_guard<std::mutex> guard(registry.mutex);
			for (auto& [id, core] : registry.loopersByID)
				cores.push_back(core);
		}
		bool idle = true;
		for (auto& core : cores) {
			std::lock_guard<std::mutex> guard(core->queueMutex);
			bool counts = core->running || core->busyBeforeRun;
			if (counts && !core->ended && !core->quitRequested
				&& (!core->queue.empty() || core->inFlight != 0)) {
				idle = false;
				break;
			}
		}
		if (idle && registry.activity.load() == before)
			return true;
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	}
}

void BLooper::_DispatchOne(std::unique_ptr<BMessage> message, int32 handlerToken)
{
	BHandler* handler = nullptr;
	if (handlerToken < 0) {
		handler = fPreferred != nullptr ? fPreferred : this;
	} else {
		AppRegistry& registry = AppRegistry::Get();
		std::lock_guard<std::mutex> guard(registry.mutex);
		auto it = registry.handlers.find(handlerToken);
		if (it != registry.handlers.end() && it->second->fLooper == this)
			handler = it->second;
	}
	if (handler == nullptr)
		return;  // the handler has gone: drop the message

	BMessage* previous = fCurrentMessage;
	bool previousOwned = fOwnsCurrent;
	fCurrentMessage = message.release();
	fOwnsCurrent = true;
	received_files_note(*fCurrentMessage);
	DispatchMessage(fCurrentMessage, handler);
	if (fOwnsCurrent)
		delete fCurrentMessage;
	fCurrentMessage = previous;
	fOwnsCurrent = previousOwned;
}

void BLooper::_Loop()
{
	std::shared_ptr<LooperCore> core = fCore;
	// Quit() from the looper's own thread: the loop ends holding the lock
	// and deletes the looper. Otherwise whoever stopped the loop does.
	bool deleteSelf = false;

	auto quitting = [&core] {
		std::lock_guard<std::mutex> guard(core->queueMutex);
		return core->quitRequested;
	};

	for (;;) {
		// Wakeup check, under the looper's lock.
		if (core->Acquire(B_INFINITE_TIMEOUT) != B_OK)
			break;
		uint64 seen = core->pokes.load();
		bigtime_t wake = B_INFINITE_TIMEOUT;
		for (int i = 0; i < kMaxWakeUpsInARow && !quitting(); i++) {
			wake = NextWakeupTime();
			if (wake == B_INFINITE_TIMEOUT || wake > system_time())
				break;
			WakeUp();
			DispatchFinished();
		}
		core->checked = seen;
		if (quitting()) {
			deleteSelf = !fRunsInCallingThread;
			if (!deleteSelf)
				core->Release();
			break;
		}
		core->Release();

		// Wait for messages, a poke or the wakeup time.
		std::deque<QueuedMessage> batch;
		{
			std::unique_lock<std::mutex> guard(core->queueMutex);
			auto ready = [&] {
				return !core->queue.empty() || core->quitRequested || core->pokes.load() != seen;
			};
			std::chrono::steady_clock::time_point when;
			if (wake == B_INFINITE_TIMEOUT || manual_clock_enabled()
				|| !clock_internal::steady_deadline(wake, &when)) {
				core->queueCv.wait(guard, ready);
			} else {
				core->queueCv.wait_until(guard, when, ready);
			}
			// Only another thread can have asked to quit while we waited.
			if (core->quitRequested)
				break;
			batch.swap(core->queue);
			core->inFlight = batch.size();
		}

		bool stop = false;
		for (auto& item : batch) {
			if (core->Acquire(B_INFINITE_TIMEOUT) != B_OK) {
				stop = true;
				break;
			}
			_DispatchOne(std::move(item.message), item.handlerToken);
			DispatchFinished();
			{
				std::lock_guard<std::mutex> guard(core->queueMutex);
				core->inFlight--;
			}
			if (quitting()) {
				deleteSelf = !fRunsInCallingThread && !core->dead;
				if (!deleteSelf)
					core->Release();
				stop = true;
				break;
			}
			core->Release();
		}
		// Messages left in the batch after a quit are dropped with it.
		if (stop)
			break;
	}

	{
		std::lock_guard<std::mutex> guard(core->queueMutex);
		core->inFlight = 0;
		core->ended = true;
	}
	clock_internal::remove_listener(core.get());
	if (deleteSelf) {
		_Unregister();
		delete this;
	}
}

// Lives here rather than with the other kernel calls because thread names
// are the loopers' names.
thread_id find_thread(const char* name)
{
	if (name == nullptr)
		return current_thread_id();
	AppRegistry& registry = AppRegistry::Get();
	std::lock_guard<std::mutex> guard(registry.mutex);
	for (auto& [id, core] : registry.loopersByID) {
		const char* looperName = core->looper->Name();
		if (looperName == nullptr || strcmp(looperName, name) != 0)
			continue;
		std::lock_guard<std::mutex> queueGuard(core->queueMutex);
		if (core->running && !core->ended)
			return core->thread;
	}
	return B_NAME_NOT_FOUND;
}
