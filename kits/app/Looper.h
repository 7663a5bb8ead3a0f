#ifndef LUMO_LOOPER_H
#define LUMO_LOOPER_H

// BLooper: a thread with a message queue and a recursive lock.
//
// Threads. Run() starts the looper's own thread (BApplication runs its loop
// in the calling thread instead). Each message is dispatched in that thread
// with the looper locked; the pending messages are moved out of the queue
// under a small mutex and dispatched without it, so PostMessage() never
// waits for a dispatch and never blocks on the receiver. Any thread may post
// to any looper. Another thread touches the looper's handlers only between
// Lock() and Unlock().
//
// Lifetime. A looper deletes itself when it quits. Every live looper is
// kept in a registry, and Lock(), LockWithTimeout() and PostMessage() look
// `this` up there before touching anything: called through a stale pointer
// (or a BMessenger) for a looper that has quit or is being deleted they fail
// with false / B_BAD_VALUE without reading freed memory. A new looper is not
// locked.
//
// Quit(): from the looper's own thread it ends the loop once the current
// message has been handled and then deletes the looper (Quit() itself
// returns). From another thread the caller must hold the lock (it is taken
// when not): the loop is stopped, the thread is waited for, and the looper
// is deleted before Quit() returns. Messages still queued are dropped.
//
// Hooks for the window and the display server, all called in the looper's
// thread with the looper locked: DispatchFinished() after each dispatched
// message and after each WakeUp(); NextWakeupTime() is read before the loop
// waits for messages, and WakeUp() is called once system_time() has reached
// it. WakeLoop() (any thread) makes the loop read NextWakeupTime() again.
//
// The threading rules of the kits are written in kits/THREADS.md.

#include <Handler.h>
#include <OS.h>

#include <memory>
#include <vector>

class BMessage;
struct LooperCore;

#define B_LOOPER_PORT_DEFAULT_CAPACITY 200

class BLooper : public BHandler {
public:
	explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY,
		int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
	virtual ~BLooper();

	// The message is copied; the caller keeps it. Without a handler the
	// message goes to the preferred handler (the looper itself unless set).
	// B_MISMATCHED_VALUES when the handler belongs to another looper,
	// B_BAD_VALUE when this looper is gone or quitting.
	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message);
	status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = nullptr);
	status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = nullptr);

	// Routes a message to the handler's MessageReceived; B_QUIT_REQUESTED
	// aimed at the looper itself goes to QuitRequested() and, when that
	// agrees, to Quit().
	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	virtual void MessageReceived(BMessage* message);
	// The message being dispatched, owned by the looper; nullptr between
	// messages.
	BMessage* CurrentMessage() const;
	// Takes the current message over; the caller deletes it, and
	// CurrentMessage() is nullptr for the rest of the dispatch.
	BMessage* DetachCurrentMessage();
	bool IsMessageWaiting() const;

	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const;
	BHandler* HandlerAt(int32 index) const;
	int32 IndexOf(BHandler* handler) const;
	BHandler* PreferredHandler() const;
	void SetPreferredHandler(BHandler* handler);

	// Starts the looper's thread; its id, B_ALREADY_RUNNING, or
	// B_NO_MORE_THREADS when the system gives no thread (the looper is then
	// as before the call).
	virtual thread_id Run();
	virtual void Quit();
	virtual bool QuitRequested();

	bool Lock();
	void Unlock();
	// B_OK, B_TIMED_OUT, or B_BAD_VALUE when the looper is gone.
	status_t LockWithTimeout(bigtime_t timeout);
	bool IsLocked() const;
	thread_id LockingThread() const;
	int32 CountLocks() const;
	thread_id Thread() const;

	static BLooper* LooperForThread(thread_id thread);

	virtual void DispatchFinished();
	virtual bigtime_t NextWakeupTime();
	virtual void WakeUp();
	void WakeLoop();

	// True once every running looper has an empty queue and is not
	// dispatching; false when that did not happen within the timeout. The
	// application counts from its construction: messages posted to it
	// before Run() keep this waiting until they have been handled.
	static bool WaitForAllIdle(bigtime_t timeout);

	// Kit-internal: the process-wide id messengers name the looper by; ids
	// are never reused.
	int32 ID() const { return fID; }
	// Kit-internal: posts to a handler named by its token (-1 for the
	// preferred handler). B_BAD_VALUE when the looper is gone.
	static status_t PostToID(int32 looperID, int32 handlerToken, const BMessage* message);
	// Kit-internal: locks the looper with that id; nullptr when gone.
	static BLooper* LockLooperID(int32 looperID, bigtime_t timeout = B_INFINITE_TIMEOUT,
		status_t* error = nullptr);
	// Kit-internal: the looper with that id when it is alive (unlocked, so
	// only a hint unless the caller knows it stays alive).
	static BLooper* LooperForID(int32 looperID);

protected:
	// Runs the loop in the calling thread until Quit(); for BApplication.
	void RunInCallingThread();
	// Whether Quit() has been called.
	bool IsQuitting() const;

private:
	friend class BHandler;
	friend class BApplication;

	void _Loop();
	void _DispatchOne(std::unique_ptr<BMessage> message, int32 handlerToken);
	status_t _Post(const BMessage* message, int32 handlerToken);
	bool _Idle() const;
	void _Unregister();
	void _StopAndJoin();

	std::shared_ptr<LooperCore> fCore;
	int32 fID;
	std::vector<BHandler*> fHandlers;
	BHandler* fPreferred = nullptr;
	BMessage* fCurrentMessage = nullptr;
	bool fOwnsCurrent = true;
	bool fRunsInCallingThread = false;

	BLooper(const BLooper&) = delete;
	BLooper& operator=(const BLooper&) = delete;
};

#endif
