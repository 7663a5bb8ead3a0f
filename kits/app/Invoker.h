#ifndef LUMO_INVOKER_H
#define LUMO_INVOKER_H

// BInvoker: a message and a target to send it to. The invoker owns its
// message.

#include <Messenger.h>

class BHandler;
class BLooper;
class BMessage;

class BInvoker {
public:
	BInvoker();
	BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
	BInvoker(BMessage* message, BMessenger target);
	virtual ~BInvoker();

	// Takes the message over (deleting the previous one); nullptr clears it.
	virtual status_t SetMessage(BMessage* message);
	BMessage* Message() const;
	// The message's what, or 0 without a message.
	uint32 Command() const;

	virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
	virtual status_t SetTarget(BMessenger messenger);
	bool IsTargetLocal() const;
	BHandler* Target(BLooper** looper = nullptr) const;
	BMessenger Messenger() const;

	// Sends `message`, or the invoker's own message when nullptr, to the
	// target. B_BAD_VALUE when there is no message, B_BAD_PORT_ID when the
	// target is gone or was never set.
	virtual status_t Invoke(BMessage* message = nullptr);

private:
	BMessage* fMessage = nullptr;
	BMessenger fMessenger;

	BInvoker(const BInvoker&) = delete;
	BInvoker& operator=(const BInvoker&) = delete;
};

#endif
