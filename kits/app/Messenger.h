#ifndef LUMO_MESSENGER_H
#define LUMO_MESSENGER_H

// BMessenger: names a handler and its looper (or a looper only, for its
// preferred handler) by process-wide ids, so it stays safe to use after the
// target has gone: sending then fails and IsValid() is false.
//
// The threading rules of the kits are written in kits/THREADS.md.

#include <OS.h>
#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;

class BMessenger {
public:
	BMessenger();
	// With a handler the messenger names it; the looper, when given, must
	// be the handler's (B_MISMATCHED_VALUES otherwise). A handler not yet
	// added to a looper is named by itself and reached through whatever
	// looper it belongs to when a message is sent. With only a looper the
	// messenger names that looper's preferred handler.
	BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
		status_t* result = nullptr);
	BMessenger(const BMessenger& other) = default;
	BMessenger& operator=(const BMessenger& other) = default;
	~BMessenger() = default;

	bool IsTargetLocal() const { return true; }
	// The target handler (nullptr for a looper's preferred handler or when
	// gone) and, in *looper, its looper. Only a hint unless the caller holds
	// the looper's lock.
	BHandler* Target(BLooper** looper) const;
	bool LockTarget() const;
	status_t LockTargetWithTimeout(bigtime_t timeout) const;

	// The message is copied. B_BAD_PORT_ID when the target is gone.
	status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
	status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
		bigtime_t timeout = B_INFINITE_TIMEOUT) const;

	bool IsValid() const;

	bool operator==(const BMessenger& other) const;
	bool operator!=(const BMessenger& other) const { return !(*this == other); }
	bool operator<(const BMessenger& other) const;

	// Kit-internal: flattening as (looper id, handler token).
	int32 LooperID() const { return fLooperID; }
	int32 HandlerToken() const { return fHandlerToken; }
	void SetTo(int32 looperID, int32 handlerToken);

private:
	int32 _ResolveLooper() const;

	// -1 for "the looper the handler belongs to at send time".
	int32 fLooperID = -1;
	// -1 for the looper's preferred handler.
	int32 fHandlerToken = -1;
};

#endif
