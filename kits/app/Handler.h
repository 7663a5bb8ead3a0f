#ifndef LUMO_HANDLER_H
#define LUMO_HANDLER_H

// BHandler: something that receives messages in a looper's thread.
// A handler belongs to at most one looper (AddHandler); messages aimed at a
// handler that has been removed or destroyed are dropped.

#include <SupportDefs.h>

#include <string>

class BLooper;
class BMessage;

class BHandler {
public:
	explicit BHandler(const char* name = nullptr);
	virtual ~BHandler();

	// Passes the message to the next handler when there is one; otherwise
	// the message is not understood and dropped.
	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const;
	void SetName(const char* name);
	const char* Name() const;
	virtual void SetNextHandler(BHandler* handler);
	BHandler* NextHandler() const;

	// Lock the looper the handler belongs to; false when it belongs to none
	// or that looper is gone.
	bool LockLooper();
	status_t LockLooperWithTimeout(bigtime_t timeout);
	void UnlockLooper();

	// Kit-internal: the process-wide token that messengers name the handler
	// by. Tokens are never reused.
	int32 Token() const { return fToken; }

private:
	friend class BLooper;

	std::string fName;
	int32 fToken;
	BLooper* fLooper = nullptr;
	BHandler* fNextHandler = nullptr;
};

#endif
