#include <Looper.h>

#include <AppDefs.h>
#include <Handler.h>
#include <Invoker.h>
#include <ManualClock.h>
#include <Message.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include <ThreadStart.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Waits for a condition that another thread brings about; gives up after
// a bound far beyond any reasonable delay, so a hang fails instead.
bool eventually(const std::function<bool()>& condition)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (!condition()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

class Recorder : public BHandler {
public:
	explicit Recorder(const char* name = "recorder") : BHandler(name) {}
	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> guard(fLock);
		fCodes.push_back(message->what);
		int32 value;
		if (message->FindInt32("n", &value) == B_OK)
			fValues.push_back(value);
	}
	std::vector<uint32> Codes()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fCodes;
	}
	std::vector<int32> Values()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fValues;
	}

private:
	std::mutex fLock;
	std::vector<uint32> fCodes;
	std::vector<int32> fValues;
};

class TestLooper : public BLooper {
public:
	explicit TestLooper(std::atomic<bool>* deleted = nullptr, const char* name = "test looper")
		: BLooper(name), fDeleted(deleted)
	{
		AddHandler(&fRecorder);
		SetPreferredHandler(&fRecorder);
	}
	~TestLooper() override
	{
		RemoveHandler(&fRecorder);
		if (fDeleted != nullptr)
			*fDeleted = true;
	}
	void DispatchMessage(BMessage* message, BHandler* handler) override
	{
		if (message->what == 'cur?')
			fCurrentSeen = CurrentMessage() == message;
		if (message->what == 'keep') {
			fKept.reset(DetachCurrentMessage());
			fCurrentSeen = CurrentMessage() == nullptr;
			return;
		}
		if (message->what == 'quit') {
			Quit();
			fAfterQuit = true;  // Quit() from the own thread returns
			return;
		}
		BLooper::DispatchMessage(message, handler);
	}

	Recorder fRecorder;
	std::atomic<bool> fCurrentSeen{false};
	std::atomic<bool> fAfterQuit{false};
	std::unique_ptr<BMessage> fKept;

private:
	std::atomic<bool>* fDeleted;
};

void quit(BLooper* looper)
{
	if (looper->Lock())
		looper->Quit();
}

// Calls through a pointer that may be stale, which is what this test is
// about; the sanitizer's type check would read the freed object itself.
__attribute__((no_sanitize("vptr"))) bool lock_through(BLooper* looper)
{
	return looper->Lock();
}

__attribute__((no_sanitize("vptr"))) status_t post_through(BLooper* looper)
{
	return looper->PostMessage('late');
}

}  // namespace

TEST(LooperTest, LockIsRecursiveAndExclusive)
{
	TestLooper* looper = new TestLooper;
	looper->Run();
	ASSERT_TRUE(looper->Lock());
	ASSERT_TRUE(looper->Lock());
	EXPECT_TRUE(looper->IsLocked());
	EXPECT_EQ(looper->CountLocks(), 2);
	EXPECT_EQ(looper->LockingThread(), find_thread(nullptr));

	status_t otherStatus = B_OK;
	std::thread([&] { otherStatus = looper->LockWithTimeout(2000); }).join();
	EXPECT_EQ(otherStatus, B_TIMED_OUT);

	looper->Unlock();
	EXPECT_TRUE(looper->IsLocked());
	looper->Unlock();
	EXPECT_FALSE(looper->IsLocked());

	// Now the other thread gets it, and re-enters it too.
	std::atomic<bool> held{false};
	std::atomic<bool> release{false};
	std::thread other([&] {
		ASSERT_TRUE(looper->Lock());
		ASSERT_TRUE(looper->Lock());
		held = true;
		while (!release)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		looper->Unlock();
		looper->Unlock();
	});
	ASSERT_TRUE(eventually([&] { return held.load(); }));
	EXPECT_FALSE(looper->IsLocked());
	EXPECT_NE(looper->LockingThread(), find_thread(nullptr));
	EXPECT_EQ(looper->LockWithTimeout(0), B_WOULD_BLOCK);
	release = true;
	other.join();
	quit(looper);
}

TEST(LooperTest, QuitFromAnotherThreadDeletesTheLooperAndStaleUseFails)
{
	std::atomic<bool> deleted{false};
	TestLooper* looper = new TestLooper(&deleted);
	looper->Run();
	BMessenger messenger(nullptr, looper);
	ASSERT_TRUE(messenger.IsValid());
	ASSERT_TRUE(looper->Lock());
	looper->PostMessage('drop');  // queued behind our lock, then dropped
	looper->Quit();
	EXPECT_TRUE(deleted);

	EXPECT_FALSE(messenger.IsValid());
	EXPECT_FALSE(messenger.LockTarget());
	EXPECT_EQ(messenger.SendMessage('late'), B_BAD_PORT_ID);
	EXPECT_FALSE(lock_through(looper));
	EXPECT_EQ(post_through(looper), B_BAD_VALUE);
}

// A looper the system gives no thread fails its Run with a status, stays
// as it was, and runs once a thread can be had.
TEST(LooperTest, RunWithoutAThreadFailsAndCanBeTriedAgain)
{
	std::atomic<bool> deleted{false};
	TestLooper* looper = new TestLooper(&deleted);
	lumo::limit_thread_starts_for_tests(0);
	thread_id failed = looper->Run();
	lumo::limit_thread_starts_for_tests(-1);
	EXPECT_EQ(failed, B_NO_MORE_THREADS);
	EXPECT_EQ(looper->Thread(), -1);

	EXPECT_GT(looper->Run(), 0);
	ASSERT_EQ(looper->PostMessage('quit'), B_OK);
	ASSERT_TRUE(eventually([&] { return deleted.load(); }));
}

TEST(LooperTest, QuitFromItsOwnThreadEndsTheLoop)
{
	std::atomic<bool> deleted{false};
	TestLooper* looper = new TestLooper(&deleted);
	looper->Run();
	BMessenger messenger(nullptr, looper);
	looper->PostMessage('quit');
	ASSERT_TRUE(eventually([&] { return deleted.load(); }));
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_FALSE(lock_through(looper));

	// B_QUIT_REQUESTED: QuitRequested() agrees by default.
	deleted = false;
	looper = new TestLooper(&deleted);
	looper->Run();
	looper->PostMessage(B_QUIT_REQUESTED, looper);
	ASSERT_TRUE(eventually([&] { return deleted.load(); }));
}

TEST(LooperTest, LockWaitingWhileTheLooperQuitsFails)
{
	std::atomic<bool> deleted{false};
	TestLooper* looper = new TestLooper(&deleted);
	looper->Run();
	ASSERT_TRUE(looper->Lock());
	std::atomic<int> result{-1};
	std::thread waiter([&] { result = lock_through(looper) ? 1 : 0; });
	// Give the waiter time to block; either way it must fail, not crash.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	looper->Quit();
	waiter.join();
	EXPECT_EQ(result, 0);
	EXPECT_TRUE(deleted);
}

TEST(LooperTest, MessagesArriveInPostingOrderPerSender)
{
	TestLooper* looper = new TestLooper;
	looper->Run();
	const int kPerThread = 2000;
	auto post = [&](int base) {
		for (int i = 0; i < kPerThread; i++) {
			BMessage message('ordr');
			message.AddInt32("n", base + i);
			ASSERT_EQ(looper->PostMessage(&message), B_OK);
		}
	};
	std::thread a(post, 0);
	std::thread b(post, 100000);
	a.join();
	b.join();
	ASSERT_TRUE(BLooper::WaitForAllIdle(20000000));
	std::vector<int32> values = looper->fRecorder.Values();
	ASSERT_EQ(values.size(), size_t(2 * kPerThread));
	int32 lastA = -1;
	int32 lastB = 99999;
	for (int32 value : values) {
		int32& last = value >= 100000 ? lastB : lastA;
		EXPECT_EQ(value, last + 1);
		last = value;
	}
	quit(looper);
}

TEST(LooperTest, WaitForAllIdleFollowsWorkAcrossLoopers)
{
	// Two loopers play ping-pong: each message makes the other one busy.
	struct Bouncer : BLooper {
		BLooper* fOther = nullptr;
		std::atomic<int> fReceived{0};
		void MessageReceived(BMessage* message) override
		{
			fReceived++;
			int32 left = message->GetInt32("left", 0);
			if (left > 0) {
				std::this_thread::sleep_for(std::chrono::microseconds(300));
				BMessage next('ping');
				next.AddInt32("left", left - 1);
				fOther->PostMessage(&next);
			}
		}
	};
	Bouncer* a = new Bouncer;
	Bouncer* b = new Bouncer;
	a->fOther = b;
	b->fOther = a;
	a->Run();
	b->Run();
	BMessage first('ping');
	first.AddInt32("left", 99);
	a->PostMessage(&first);
	ASSERT_TRUE(BLooper::WaitForAllIdle(20000000));
	EXPECT_EQ(a->fReceived + b->fReceived, 100);
	quit(a);
	quit(b);
}

TEST(LooperTest, MessagesForAGoneHandlerAreDropped)
{
	TestLooper* looper = new TestLooper;
	looper->Run();
	Recorder* handler = new Recorder("extra");
	ASSERT_TRUE(looper->Lock());
	looper->AddHandler(handler);
	EXPECT_EQ(looper->CountHandlers(), 3);  // the looper, its recorder, this one
	BMessenger toHandler(handler);
	EXPECT_EQ(looper->PostMessage('gone', handler), B_OK);
	EXPECT_EQ(toHandler.SendMessage('gone'), B_OK);
	// Removed and deleted before the loop gets the lock back.
	EXPECT_TRUE(looper->RemoveHandler(handler));
	delete handler;
	looper->PostMessage('live');
	looper->Unlock();
	ASSERT_TRUE(BLooper::WaitForAllIdle(20000000));
	EXPECT_EQ(looper->fRecorder.Codes(), std::vector<uint32>{'live'});
	EXPECT_FALSE(toHandler.IsValid());
	EXPECT_EQ(looper->CountHandlers(), 2);

	// A handler of another looper is refused.
	TestLooper* other = new TestLooper;
	EXPECT_EQ(looper->PostMessage('xxxx', &other->fRecorder), B_MISMATCHED_VALUES);
	quit(other);
	quit(looper);
}

TEST(LooperTest, MessengersReachTheirHandler)
{
	TestLooper* looper = new TestLooper;
	Recorder* handler = new Recorder("target");
	looper->AddHandler(handler);
	looper->Run();
	BMessenger messenger(handler);
	BLooper* targetLooper = nullptr;
	EXPECT_EQ(messenger.Target(&targetLooper), handler);
	EXPECT_EQ(targetLooper, looper);
	EXPECT_EQ(messenger, BMessenger(handler, looper));
	EXPECT_NE(messenger, BMessenger(nullptr, looper));
	status_t status;
	BMessenger mismatched(handler, new TestLooper, &status);
	EXPECT_EQ(status, B_MISMATCHED_VALUES);
	EXPECT_FALSE(mismatched.IsValid());

	BMessage message('hndl');
	message.AddInt32("n", 5);
	EXPECT_EQ(messenger.SendMessage(&message), B_OK);
	EXPECT_EQ(BMessenger(nullptr, looper).SendMessage('pref'), B_OK);
	looper->PostMessage('cur?');
	ASSERT_TRUE(BLooper::WaitForAllIdle(20000000));
	EXPECT_EQ(handler->Values(), std::vector<int32>{5});
	EXPECT_EQ(looper->fRecorder.Codes(), (std::vector<uint32>{'pref', 'cur?'}));
	EXPECT_TRUE(looper->fCurrentSeen);

	ASSERT_TRUE(messenger.LockTarget());
	EXPECT_TRUE(looper->IsLocked());
	looper->RemoveHandler(handler);
	delete handler;
	looper->Quit();
}

namespace {

class Sleeper : public BLooper {
public:
	Sleeper() : BLooper("sleeper") {}
	bigtime_t NextWakeupTime() override { return fNext; }
	void WakeUp() override
	{
		fWakeUps++;
		fNext += 1000;
	}
	bigtime_t fNext = B_INFINITE_TIMEOUT;
	std::atomic<int> fWakeUps{0};
};

}  // namespace

TEST(LooperTest, ManualClockWakesALooperAtItsWakeupTime)
{
	manual_clock_enable(1000000);
	EXPECT_EQ(system_time(), 1000000);
	Sleeper* looper = new Sleeper;
	looper->Run();
	ASSERT_TRUE(looper->Lock());
	looper->fNext = 1001000;
	looper->Unlock();
	looper->WakeLoop();

	manual_clock_advance(999);
	EXPECT_EQ(looper->fWakeUps, 0);
	manual_clock_advance(1);
	EXPECT_EQ(looper->fWakeUps, 1);
	// Five intervals at once: one WakeUp for each interval that has come.
	manual_clock_advance(5000);
	EXPECT_EQ(looper->fWakeUps, 6);
	EXPECT_EQ(system_time(), 1006000);

	manual_clock_disable();
	EXPECT_GT(system_time(), 0);
	quit(looper);
}

TEST(LooperTest, RealClockWakesALooperToo)
{
	Sleeper* looper = new Sleeper;
	looper->Run();
	ASSERT_TRUE(looper->Lock());
	looper->fNext = system_time() + 1000;
	looper->Unlock();
	looper->WakeLoop();
	EXPECT_TRUE(eventually([&] { return looper->fWakeUps >= 3; }));
	quit(looper);
}

namespace {

// Counts how often the loop reads its wakeup time: a loop that cannot wait
// for that time reads it again and again.
class FarSleeper : public Sleeper {
public:
	bigtime_t NextWakeupTime() override
	{
		fReads++;
		return fNext;
	}
	std::atomic<int> fReads{0};
};

}  // namespace

// Times the steady clock cannot express (it counts nanoseconds) are waited
// for without end, neither wrapped into the past nor cut short.
TEST(LooperTest, TimesBeyondTheClocksRangeAreWaitedForWithoutEnd)
{
	const bigtime_t kWakeTimes[] = {
		INT64_MAX - 1,
		// Nine million million seconds of slide-show delay from now.
		system_time() + 9000000000000LL * 1000000,
		INT64_MAX / 1000 + 1,
	};
	for (bigtime_t wake : kWakeTimes) {
		FarSleeper* looper = new FarSleeper;
		looper->Run();
		ASSERT_TRUE(looper->Lock());
		looper->fNext = wake;
		int before = looper->fReads;
		looper->Unlock();
		looper->WakeLoop();
		ASSERT_TRUE(eventually([&] { return looper->fReads > before; })) << wake;
		int reads = looper->fReads;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		EXPECT_EQ(looper->fReads, reads) << "the loop spins for " << wake;
		EXPECT_EQ(looper->fWakeUps, 0) << wake;
		quit(looper);
	}

	// A lock timeout as long: it waits for the lock rather than timing out.
	TestLooper* looper = new TestLooper;
	looper->Run();
	ASSERT_TRUE(looper->Lock());
	std::atomic<status_t> status{B_ERROR};
	std::thread other([&] {
		status = looper->LockWithTimeout(INT64_MAX - 1);
		if (status == B_OK)
			looper->Unlock();
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	looper->Unlock();
	other.join();
	EXPECT_EQ(status.load(), B_OK);
	quit(looper);
}

TEST(LooperTest, InvokerSendsItsMessageToItsTarget)
{
	TestLooper* looper = new TestLooper;
	looper->Run();
	// A handler named before it joins a looper is reached through the
	// looper it belongs to when the message goes.
	Recorder* late = new Recorder("late");
	BInvoker invoker(new BMessage('invk'), late);
	looper->Lock();
	looper->AddHandler(late);
	looper->Unlock();
	EXPECT_EQ(invoker.Command(), uint32('invk'));
	EXPECT_EQ(invoker.Invoke(), B_OK);
	BMessage other('othr');
	EXPECT_EQ(invoker.Invoke(&other), B_OK);
	invoker.SetMessage(new BMessage('next'));  // the old one is deleted
	EXPECT_EQ(invoker.Invoke(), B_OK);
	ASSERT_TRUE(BLooper::WaitForAllIdle(20000000));
	EXPECT_EQ(late->Codes(), (std::vector<uint32>{'invk', 'othr', 'next'}));

	invoker.SetMessage(nullptr);
	EXPECT_EQ(invoker.Invoke(), B_BAD_VALUE);
	BInvoker untargeted(new BMessage('none'), nullptr);
	EXPECT_EQ(untargeted.Invoke(), B_BAD_PORT_ID);

	looper->Lock();
	looper->RemoveHandler(late);
	delete late;
	looper->Quit();
}

TEST(LooperTest, DetachedMessagesOutliveTheirDispatch)
{
	TestLooper* looper = new TestLooper;
	looper->Run();
	BMessage message('keep');
	message.AddInt32("n", 9);
	looper->PostMessage(&message);
	ASSERT_TRUE(BLooper::WaitForAllIdle(20000000));
	ASSERT_TRUE(looper->Lock());
	EXPECT_TRUE(looper->fCurrentSeen);
	ASSERT_NE(looper->fKept, nullptr);
	EXPECT_EQ(looper->fKept->GetInt32("n", 0), 9);
	looper->Quit();
}
