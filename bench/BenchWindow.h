#ifndef LUMO_BENCH_WINDOW_H
#define LUMO_BENCH_WINDOW_H

// A window for the window benchmarks: kDone, posted after a change, is
// answered once the window has drawn and uploaded what was invalid and, on
// the real backend, once the upload reached the X server; WaitDone waits
// for that.

#include <condition_variable>
#include <mutex>

#include <Message.h>
#include <Window.h>

class BenchWindow : public BWindow {
public:
	static constexpr uint32 kDone = 'done';

	BenchWindow(BRect frame, const char* title)
	    : BWindow(frame, title, B_TITLED_WINDOW, B_NOT_RESIZABLE)
	{
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kDone) {
			UpdateIfNeeded();
			Sync();
			std::lock_guard<std::mutex> lock(fLock);
			fDone = true;
			fCondition.notify_all();
			return;
		}
		BWindow::MessageReceived(message);
	}
	void WaitDone()
	{
		std::unique_lock<std::mutex> lock(fLock);
		fCondition.wait(lock, [this] { return fDone; });
		fDone = false;
	}

private:
	std::mutex fLock;
	std::condition_variable fCondition;
	bool fDone = false;
};

#endif
