/*
 * Runs BApplication objects through start, messages and quitting, and checks which hooks ran and
 * in what order. EventApp turns its hook calls into short strings, which a test compares with the
 * list it expects once Run() has returned. FakeWindow registers plain loopers as windows, so that
 * the quit negotiation can be tested without a display. be_app and the command line are shared by
 * the whole process, so a test sets the command line before it makes its application, and the
 * application must be gone before the next one is made.
 */
#include <Application.h>

#include <AppDefs.h>
#include <Entry.h>
#include <Message.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

void set_command_line(std::vector<std::string> args)
{
	// These pointers reach into args, which is gone when this function returns, so they are good
	// only during the call. The list has no closing null; the count alone bounds it.
	std::vector<char*> argv;
	for (std::string& arg : args)
		argv.push_back(arg.data());
	BApplication::SetCommandLine(static_cast<int>(argv.size()), argv.data());
}

class EventApp : public BApplication {
public:
	EventApp() : BApplication("application/x-vnd.Lumo.Test") {}

	void ArgvReceived(int32 argc, char** argv) override
	{
		std::string event = "argv";
		for (int32 i = 0; i < argc; i++)
			event += std::string(" ") + argv[i];
		Record(event);
	}
	void ReadyToRun() override { Record("ready"); }
	void RefsReceived(BMessage* message) override
	{
		entry_ref ref;
		message->FindRef("refs", &ref);
		// A message without a ref leaves the name null, and a std::string must not be made from
		// null.
		Record(std::string("refs ") + (ref.name ? ref.name : ""));
	}
	void MessageReceived(BMessage* message) override
	{
		// Unpacks the four characters from the top byte down: 'ping' is 0x70696e67, so the shift
		// by 24 gives 'p' and the last byte 'g'.
		char code[5] = {char(message->what >> 24), char(message->what >> 16),
			char(message->what >> 8), char(message->what), 0};
		Record(std::string("message ") + code);
	}

	void Record(const std::string& event)
	{
		// Hooks record on the thread in Run(), which in some tests is not the thread that reads
		// the events.
		std::lock_guard<std::mutex> guard(fLock);
		fEvents.push_back(event);
	}
	std::vector<std::string> Events()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fEvents;
	}

private:
	std::mutex fLock;
	std::vector<std::string> fEvents;
};

// Stands in for a window: a looper that registers with the application.
class FakeWindow : public BLooper {
public:
	FakeWindow(bool agree, std::atomic<int>* deleted) : BLooper("window"), fDeleted(deleted)
	{
		fAgree = agree;
		// The cast pointer is only an identity for the application's list: this object is no
		// BWindow, so nothing may call a BWindow method through it. The destructor must pass the
		// same pointer to be taken off the list.
		be_app->AddWindow(reinterpret_cast<BWindow*>(this), this);
	}
	~FakeWindow() override
	{
		if (be_app != nullptr)
			be_app->RemoveWindow(reinterpret_cast<BWindow*>(this));
		(*fDeleted)++;
	}
	bool QuitRequested() override
	{
		fAsked++;
		return fAgree;
	}

	std::atomic<bool> fAgree{true};
	std::atomic<int> fAsked{0};

private:
	std::atomic<int>* fDeleted;
};

}  // namespace

TEST(AppTest, ArgvReceivedComesBeforeEveryQueuedMessage)
{
	set_command_line({"/usr/bin/lumoview", "one.png", "two.png"});
	EventApp app;
	EXPECT_EQ(be_app, &app);
	// Queued before Run(): they must come after ArgvReceived and ReadyToRun.
	app.PostMessage('frst');
	BMessage refs(B_REFS_RECEIVED);
	entry_ref ref(1, 2, "three.png");
	refs.AddRef("refs", &ref);
	app.PostMessage(&refs);
	app.PostMessage(B_QUIT_REQUESTED);
	app.Run();
	EXPECT_EQ(app.Events(), (std::vector<std::string>{"argv /usr/bin/lumoview one.png two.png",
								"ready", "message frst", "refs three.png"}));
	// Leaves the program name alone, so that the two picture names do not reach a later test.
	set_command_line({"/usr/bin/lumoview"});
}

TEST(AppTest, NoArgumentsMeansNoArgvReceived)
{
	set_command_line({"/usr/bin/lumoview"});
	EventApp app;
	app.PostMessage(B_QUIT_REQUESTED);
	app.Run();
	EXPECT_EQ(app.Events(), std::vector<std::string>{"ready"});
}

TEST(AppTest, SeveralApplicationsOneAfterAnother)
{
	set_command_line({"/usr/bin/lumoview"});
	BMessenger previous;
	for (int round = 0; round < 3; round++) {
		EventApp* app = new EventApp;
		ASSERT_EQ(app->InitCheck(), B_OK);
		ASSERT_EQ(be_app, app);
		ASSERT_TRUE(be_app_messenger.IsValid());
		// From the second round on, a new application is alive here, and a messenger to the
		// deleted one must not pass for a messenger to it.
		EXPECT_FALSE(previous.IsValid());
		std::thread runner([app] { app->Run(); });
		// The runner may not have reached Run() yet. The message then waits in the queue, and
		// "ready" still has to come first.
		ASSERT_EQ(be_app_messenger.SendMessage('ping'), B_OK);
		ASSERT_EQ(be_app_messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
		runner.join();
		EXPECT_EQ(app->Events(), (std::vector<std::string>{"ready", "message ping"}));
		previous = be_app_messenger;
		delete app;
		EXPECT_EQ(be_app, nullptr);
		EXPECT_FALSE(be_app_messenger.IsValid());
	}
}

TEST(AppTest, QuitAsksEveryWindowAndWaitsForThem)
{
	set_command_line({"/usr/bin/lumoview"});
	EventApp* app = new EventApp;
	// Declared before the windows are made and counted up by their destructors, so it has to
	// outlive all three.
	std::atomic<int> deleted{0};
	FakeWindow* first = new FakeWindow(true, &deleted);
	FakeWindow* stubborn = new FakeWindow(false, &deleted);
	first->Run();
	stubborn->Run();
	// A window never shown has no thread; it must go as well.
	new FakeWindow(true, &deleted);
	EXPECT_EQ(app->CountWindows(), 3);
	EXPECT_EQ(app->WindowAt(1), reinterpret_cast<BWindow*>(stubborn));
	EXPECT_EQ(app->WindowAt(3), nullptr);

	std::atomic<bool> returned{false};
	std::thread runner([&] {
		app->Run();
		returned = true;
	});
	be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	// That something did not happen can only be checked once the loopers have dealt with the
	// request; before that, the checks below could pass too early.
	ASSERT_TRUE(BLooper::WaitForAllIdle(20000000));
	// The first agreed and went, the second refused: the application runs on.
	EXPECT_EQ(stubborn->fAsked, 1);
	EXPECT_EQ(deleted, 1);
	EXPECT_FALSE(returned);
	EXPECT_EQ(app->CountWindows(), 2);

	// Holding the looper's lock keeps the change from falling in the middle of a message the
	// window is handling.
	ASSERT_TRUE(stubborn->Lock());
	stubborn->fAgree = true;
	stubborn->Unlock();
	be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	// Returns only if Run() does, so an application that still refuses to quit hangs the test
	// here.
	runner.join();
	EXPECT_EQ(deleted, 3);
	EXPECT_EQ(app->CountWindows(), 0);
	delete app;
}
