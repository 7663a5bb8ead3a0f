/*
 * Addresses a looper or handler by number instead of by pointer, and turns the numbers back into
 * objects on each use. _ResolveLooper settles the looper id; Target and IsValid then look up the
 * objects in the registry, while locking and sending pass the id on to BLooper. _ResolveLooper
 * takes registry.mutex itself and std::mutex is not recursive, so it has to be called before the
 * caller locks that mutex.
 */
#include <Messenger.h>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>

#include "LooperCore.h"

BMessenger::BMessenger()
{
}

// With both arguments given, the handler must belong to that looper. A handler without a looper is
// accepted on its own and stored with looper id -1, to be resolved later. On an error neither
// number is assigned.
BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
	status_t status = B_OK;
	if (handler != nullptr) {
		BLooper* handlerLooper = handler->Looper();
		if (looper != nullptr && handlerLooper != looper) {
			status = B_MISMATCHED_VALUES;
		} else {
			fHandlerToken = handler->Token();
			fLooperID = handlerLooper != nullptr ? handlerLooper->ID() : -1;
		}
	} else if (looper != nullptr) {
		fLooperID = looper->ID();
	} else {
		status = B_BAD_VALUE;
	}
	if (result != nullptr)
		*result = status;
}

void BMessenger::SetTo(int32 looperID, int32 handlerToken)
{
	fLooperID = looperID;
	fHandlerToken = handlerToken;
}

// A stored looper id wins, even if the handler has moved since. Only with id -1 and a token is the
// handler's present looper looked up: (-1, 7) yields the id of the looper that handler 7 belongs
// to now, or -1 if it has none.
int32 BMessenger::_ResolveLooper() const
{
	if (fLooperID >= 0 || fHandlerToken < 0)
		return fLooperID;
	AppRegistry& registry = AppRegistry::Get();
	std::lock_guard<std::mutex> guard(registry.mutex);
	auto it = registry.handlers.find(fHandlerToken);
	if (it == registry.handlers.end() || it->second->Looper() == nullptr)
		return -1;
	return it->second->Looper()->ID();
}

BHandler* BMessenger::Target(BLooper** looper) const
{
	int32 looperID = _ResolveLooper();
	AppRegistry& registry = AppRegistry::Get();
	std::lock_guard<std::mutex> guard(registry.mutex);
	std::shared_ptr<LooperCore> core = registry.FindLocked(looperID);
	// Set before the handler is examined, so a messenger for a looper alone returns null but still
	// reports the looper.
	if (looper != nullptr)
		*looper = core != nullptr ? core->looper : nullptr;
	if (core == nullptr || fHandlerToken < 0)
		return nullptr;
	auto it = registry.handlers.find(fHandlerToken);
	// A handler that has moved to another looper no longer counts as the target.
	if (it == registry.handlers.end() || it->second->Looper() != core->looper)
		return nullptr;
	return it->second;
}

bool BMessenger::LockTarget() const
{
	return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
	int32 looperID = _ResolveLooper();
	if (looperID < 0)
		return B_BAD_PORT_ID;
	status_t status;
	BLooper::LockLooperID(looperID, timeout, &status);
	// For a messenger, a looper id that is no longer known means the target is gone, so
	// B_BAD_VALUE becomes the same error as an unresolved looper.
	return status == B_BAD_VALUE ? B_BAD_PORT_ID : status;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
	BMessage message(command);
	return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler*, bigtime_t) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	int32 looperID = _ResolveLooper();
	if (looperID < 0)
		return B_BAD_PORT_ID;
	status_t status = BLooper::PostToID(looperID, fHandlerToken, message);
	return status == B_BAD_VALUE ? B_BAD_PORT_ID : status;
}

bool BMessenger::IsValid() const
{
	int32 looperID = _ResolveLooper();
	if (looperID < 0)
		return false;
	AppRegistry& registry = AppRegistry::Get();
	std::lock_guard<std::mutex> guard(registry.mutex);
	std::shared_ptr<LooperCore> core = registry.FindLocked(looperID);
	if (core == nullptr)
		return false;
	if (fHandlerToken < 0)
		return true;
	auto it = registry.handlers.find(fHandlerToken);
	return it != registry.handlers.end() && it->second->Looper() == core->looper;
}

// Compares resolved ids, so (-1, 7) equals (3, 7) while handler 7 belongs to looper 3. The
// ordering below uses the same two keys.
bool BMessenger::operator==(const BMessenger& other) const
{
	return _ResolveLooper() == other._ResolveLooper() && fHandlerToken == other.fHandlerToken;
}

bool BMessenger::operator<(const BMessenger& other) const
{
	int32 a = _ResolveLooper();
	int32 b = other._ResolveLooper();
	if (a != b)
		return a < b;
	return fHandlerToken < other.fHandlerToken;
}
