/*
 * Runs the application's looper in the thread that calls Run() and keeps the list of windows that
 * must go before it ends. Run() dispatches the command line and the ready message itself, then
 * enters the queue loop, where DispatchMessage() turns codes aimed at the application into calls
 * of its virtual hooks. A quit request passes through QuitRequested() and _QuitWindows(), and only
 * their consent leads to Quit(). The window list has a mutex of its own, because windows register
 * from any thread.
 */
#include <Application.h>

#include <AppDefs.h>
#include <Message.h>

#include "LooperCore.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

// How long Run() waits, after the windows agreed to quit, for those that
// were quitting on their own threads to be gone.
const auto kWindowsGoneTimeout = std::chrono::seconds(10);

std::mutex sCommandLineLock;
// Kept apart from the vector, so that a command line set to nothing still counts as set and /proc
// is not read.
bool sCommandLineSet = false;
std::vector<std::string> sCommandLine;

std::vector<std::string> command_line()
{
	{
		std::lock_guard<std::mutex> guard(sCommandLineLock);
		if (sCommandLineSet)
			return sCommandLine;
	}
	std::vector<std::string> args;
	std::ifstream file("/proc/self/cmdline", std::ios::binary);
	std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	// Each argument ends in a NUL. "a\0\0" yields "a" and then an empty argument, because start
	// moves past one NUL at a time. An unreadable file yields no arguments.
	size_t start = 0;
	while (start < all.size()) {
		size_t end = all.find('\0', start);
		if (end == std::string::npos)
			end = all.size();
		args.push_back(all.substr(start, end - start));
		start = end + 1;
	}
	return args;
}

}  // namespace

BApplication::BApplication(const char* signature)
	: BLooper(signature)
{
	_Init(signature, nullptr);
}

BApplication::BApplication(const char* signature, status_t* error)
	: BLooper(signature)
{
	_Init(signature, error);
}

void BApplication::_Init(const char* signature, status_t* error)
{
	fSignature = signature != nullptr ? signature : "";
	// Makes WaitForAllIdle() count messages queued before Run(), which it would otherwise ignore
	// in a looper that is not running yet.
	fCore->busyBeforeRun = true;
	// A second application leaves be_app alone and reports the clash only through its status.
	if (be_app != nullptr) {
		fprintf(stderr, "BApplication: an application exists already\n");
		fInitStatus = B_ALREADY_RUNNING;
	} else {
		be_app = this;
		be_app_messenger = BMessenger(nullptr, this);
	}
	if (error != nullptr)
		*error = fInitStatus;
}

BApplication::~BApplication()
{
	// Windows still open go now, without being asked.
	_QuitWindows(false);
	// An application that was refused with B_ALREADY_RUNNING must not clear the pointer of the one
	// that holds it.
	if (be_app == this) {
		be_app = nullptr;
		be_app_messenger = BMessenger();
	}
}

void BApplication::SetCommandLine(int argc, char** argv)
{
	std::lock_guard<std::mutex> guard(sCommandLineLock);
	sCommandLine.clear();
	// A null entry becomes an empty string, so the arguments after it keep their index.
	for (int i = 0; i < argc; i++)
		sCommandLine.push_back(argv[i] != nullptr ? argv[i] : "");
	sCommandLineSet = true;
}

thread_id BApplication::Run()
{
	std::vector<std::string> args = command_line();
	// Dispatched directly instead of posted, so that messages queued before Run() come later. The
	// lock is held because the loop also holds it for each dispatch.
	if (Lock()) {
		if (args.size() > 1) {
			auto message = std::make_unique<BMessage>(B_ARGV_RECEIVED);
			message->AddInt32("argc", static_cast<int32>(args.size()));
			for (const std::string& arg : args)
				message->AddString("argv", arg.c_str());
			_DispatchOne(std::move(message), -1);
		}
		// ArgvReceived() may have called Quit(). Then ReadyToRun() is skipped, and the loop below
		// ends at its first check.
		if (!IsQuitting())
			_DispatchOne(std::make_unique<BMessage>(B_READY_TO_RUN), -1);
		Unlock();
	}
	RunInCallingThread();
	return current_thread_id();
}

void BApplication::Quit()
{
	// The loop ends and Run() returns; whoever made the application
	// deletes it.
	{
		// Set under the queue mutex, so the loop cannot miss the change between testing its
		// condition and going to sleep.
		std::lock_guard<std::mutex> guard(fCore->queueMutex);
		fCore->quitRequested = true;
	}
	fCore->queueCv.notify_all();
}

bool BApplication::QuitRequested()
{
	return _QuitWindows(true);
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler != this) {
		BLooper::DispatchMessage(message, handler);
		return;
	}
	switch (message->what) {
		case B_ARGV_RECEIVED: {
			int32 count = 0;
			type_code type;
			if (message->GetInfo("argv", &type, &count) != B_OK || type != B_STRING_TYPE)
				break;
			std::vector<char*> argv;
			for (int32 i = 0; i < count; i++) {
				const char* arg;
				if (message->FindString("argv", i, &arg) == B_OK)
					argv.push_back(const_cast<char*>(arg));
			}
			// Counted before the terminating null is added, so argv[argc] is null as in main().
			// The array lasts only until ArgvReceived() returns.
			int32 argc = static_cast<int32>(argv.size());
			argv.push_back(nullptr);
			ArgvReceived(argc, argv.data());
			break;
		}
		case B_READY_TO_RUN:
			ReadyToRun();
			break;
		case B_REFS_RECEIVED:
			RefsReceived(message);
			break;
		case B_ABOUT_REQUESTED:
			AboutRequested();
			break;
		case B_PULSE:
			Pulse();
			break;
		case B_QUIT_REQUESTED:
			if (QuitRequested())
				Quit();
			break;
		default:
			MessageReceived(message);
			break;
	}
}

void BApplication::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BApplication::ArgvReceived(int32, char**)
{
}

void BApplication::ReadyToRun()
{
}

void BApplication::RefsReceived(BMessage*)
{
}

void BApplication::AboutRequested()
{
}

void BApplication::AppActivated(bool)
{
}

void BApplication::Pulse()
{
}

void BApplication::AddWindow(BWindow* window, BLooper* looper)
{
	if (window == nullptr || looper == nullptr)
		return;
	std::lock_guard<std::mutex> guard(fWindowsLock);
	// A window is listed once at most, which is why RemoveWindow() can stop at its first match.
	for (const WindowEntry& entry : fWindows) {
		if (entry.window == window)
			return;
	}
	fWindows.push_back({window, looper});
}

void BApplication::RemoveWindow(BWindow* window)
{
	std::lock_guard<std::mutex> guard(fWindowsLock);
	for (auto it = fWindows.begin(); it != fWindows.end(); ++it) {
		if (it->window == window) {
			fWindows.erase(it);
			return;
		}
	}
}

int32 BApplication::CountWindows() const
{
	std::lock_guard<std::mutex> guard(fWindowsLock);
	return static_cast<int32>(fWindows.size());
}

BWindow* BApplication::WindowAt(int32 index) const
{
	std::lock_guard<std::mutex> guard(fWindowsLock);
	if (index < 0 || index >= static_cast<int32>(fWindows.size()))
		return nullptr;
	return fWindows[index].window;
}

bool BApplication::_HasWindow(BWindow* window) const
{
	std::lock_guard<std::mutex> guard(fWindowsLock);
	for (const WindowEntry& entry : fWindows) {
		if (entry.window == window)
			return true;
	}
	return false;
}

bool BApplication::_QuitWindows(bool ask)
{
	// Works on a copy, because a window's destructor calls RemoveWindow(), which takes the same
	// non-recursive mutex.
	std::vector<WindowEntry> windows;
	{
		std::lock_guard<std::mutex> guard(fWindowsLock);
		windows = fWindows;
	}
	for (const WindowEntry& entry : windows) {
		// A window may have quit by itself meanwhile; Lock() fails safely
		// for a looper that is gone.
		if (!_HasWindow(entry.window) || !entry.looper->Lock())
			continue;
		// Asked again under the looper's lock, since the window may have left the list while
		// Lock() was waiting.
		if (!_HasWindow(entry.window)) {
			entry.looper->Unlock();
			continue;
		}
		// Windows are asked and quit one by one: if the second of three refuses, the first has
		// already been told to quit and the third is not asked.
		if (ask && !entry.looper->QuitRequested()) {
			entry.looper->Unlock();
			return false;
		}
		// No Unlock() follows: BLooper::Quit() from another thread deletes the looper, so the
		// entry must not be used after this.
		entry.looper->Quit();
	}
	// Windows quitting on their own threads leave the list from their
	// destructors.
	auto deadline = std::chrono::steady_clock::now() + kWindowsGoneTimeout;
	// Reaching the deadline still counts as agreement, so a window that never leaves delays the
	// quit but does not prevent it.
	while (CountWindows() > 0 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	return true;
}
