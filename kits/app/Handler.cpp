/*
 * Registers each handler under a fresh token for as long as it lives, so that a queued message
 * holds a number instead of a pointer that could go stale. BLooper writes the membership in
 * fLooper; the code here reads it, to leave the looper on destruction and to lock it.
 */
#include <Handler.h>

#include <Looper.h>
#include <Message.h>

#include "LooperCore.h"

BHandler::BHandler(const char* name)
	: fName(name != nullptr ? name : "")
{
	AppRegistry& registry = AppRegistry::Get();
	std::lock_guard<std::mutex> guard(registry.mutex);
	fToken = registry.nextHandlerToken++;
	registry.handlers[fToken] = this;
}

BHandler::~BHandler()
{
	// A looper removes itself in its own destructor.
	if (fLooper != nullptr && fLooper != this)
		fLooper->RemoveHandler(this);
	// Taken only after RemoveHandler() has returned, since that locks the same non-recursive
	// mutex.
	AppRegistry& registry = AppRegistry::Get();
	std::lock_guard<std::mutex> guard(registry.mutex);
	registry.handlers.erase(fToken);
}

void BHandler::MessageReceived(BMessage* message)
{
	if (fNextHandler != nullptr && fNextHandler != this)
		fNextHandler->MessageReceived(message);
}

BLooper* BHandler::Looper() const
{
	return fLooper;
}

void BHandler::SetName(const char* name)
{
	fName = name != nullptr ? name : "";
}

const char* BHandler::Name() const
{
	// An empty name and no name are the same to callers: both give nullptr.
	return fName.empty() ? nullptr : fName.c_str();
}

void BHandler::SetNextHandler(BHandler* handler)
{
	fNextHandler = handler;
}

BHandler* BHandler::NextHandler() const
{
	return fNextHandler;
}

bool BHandler::LockLooper()
{
	return LockLooperWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
	// Remembered so that the unlock below reaches the looper that was locked, even if fLooper has
	// changed.
	BLooper* looper = fLooper;
	if (looper == nullptr)
		return B_BAD_VALUE;
	status_t status = looper->LockWithTimeout(timeout);
	if (status != B_OK)
		return status;
	// The handler may have moved while we waited.
	if (fLooper != looper) {
		looper->Unlock();
		return B_MISMATCHED_VALUES;
	}
	return B_OK;
}

void BHandler::UnlockLooper()
{
	if (fLooper != nullptr)
		fLooper->Unlock();
}
