#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <Alert.h>
#include <Button.h>
#include <Invoker.h>
#include <TextView.h>

#include "ControlTestWindow.h"

namespace {

// The alert the server shows, once Go() has put it on screen. With an
// expected alert only that window is looked at: one answered a moment ago
// may still be on the server's list while it quits.
BAlert* WaitForAlert(HeadlessServer* server, BAlert* expected = nullptr)
{
	for (int i = 0; i < 500; i++) {
		for (BWindow* window : server->Windows()) {
			if (expected != nullptr && window != expected)
				continue;
			BAlert* alert = expected != nullptr ? expected : dynamic_cast<BAlert*>(window);
			if (alert == nullptr)
				continue;
			// Locked, so that its state is read between its own changes.
			if (alert->LockWithTimeout(100000) != B_OK)
				continue;
			bool hidden = alert->IsHidden();
			alert->Unlock();
			if (!hidden)
				return alert;
		}
		snooze(10000);
	}
	return nullptr;
}

BPoint ButtonCenter(BAlert* alert, int32 index)
{
	alert->Lock();
	BButton* button = alert->ButtonAt(index);
	BPoint where = alert->ConvertFromScreen(button->ConvertToScreen(Middle(button->Bounds())));
	alert->Unlock();
	return where;
}

} // namespace

TEST(AlertTest, GoReturnsThePressedButton)
{
	HeadlessServer* server = TestServer();
	ASSERT_NE(server, nullptr);
	struct Case {
		int32 press; // -1: Enter
		int32 expected;
	};
	const Case cases[] = {{0, 0}, {1, 1}, {-1, 2}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.press);
		BAlert* alert = new BAlert("", "Replace the file?", "Cancel", "Keep Both", "Replace");
		std::atomic<int32> result{-5};
		std::thread caller([&] { result = alert->Go(); });
		BAlert* shown = WaitForAlert(server, alert);
		ASSERT_EQ(shown, alert);
		if (c.press < 0)
			server->TypeKey(shown, "\n", 0);
		else
			server->Click(shown, ButtonCenter(shown, c.press));
		caller.join();
		EXPECT_EQ(result, c.expected);
		EXPECT_TRUE(server->WaitForIdle());
	}
}

TEST(AlertTest, SizedToItsTextAndCentred)
{
	HeadlessServer* server = TestServer();
	BRect screen = server->ScreenFrame();
	BAlert* alert = new BAlert("", "No image to save.", "OK", nullptr, nullptr, B_WIDTH_AS_USUAL,
		B_INFO_ALERT);
	alert->Lock();
	BRect frame = alert->Frame();
	EXPECT_NEAR((frame.left + frame.right) / 2, (screen.left + screen.right) / 2, 1);
	EXPECT_NEAR((frame.top + frame.bottom) / 2, (screen.top + screen.bottom) / 2, 1);
	EXPECT_EQ(alert->Feel(), B_MODAL_APP_WINDOW_FEEL);
	EXPECT_EQ(alert->CountButtons(), 1);
	EXPECT_STREQ(alert->TextView()->Text(), "No image to save.");
	EXPECT_EQ(alert->TextView()->CountLines(), 1);
	BButton* ok = alert->ButtonAt(0);
	EXPECT_EQ(alert->DefaultButton(), ok);
	EXPECT_GE(ok->Bounds().Width(), 75);
	// The button sits at the bottom right.
	BRect button = alert->ConvertFromScreen(ok->ConvertToScreen(ok->Bounds()));
	EXPECT_NEAR(alert->Bounds().right - button.right, 12, 1);
	EXPECT_NEAR(alert->Bounds().bottom - button.bottom, 12, 1);
	alert->Quit();

	// A long text wraps, and widest-width buttons share one width.
	std::string text(400, 'x');
	for (size_t i = 7; i < text.size(); i += 8)
		text[i] = ' ';
	BAlert* wide = new BAlert("", text.c_str(), "A", "A much longer label", nullptr,
		B_WIDTH_FROM_WIDEST, B_STOP_ALERT);
	wide->Lock();
	EXPECT_GT(wide->TextView()->CountLines(), 2);
	EXPECT_LT(wide->Bounds().Width(), 500);
	EXPECT_EQ(wide->ButtonAt(0)->Bounds().Width(), wide->ButtonAt(1)->Bounds().Width());
	EXPECT_EQ(wide->ButtonAt(2), nullptr);
	// The text keeps the room its lines need, above the buttons.
	BTextView* textView = wide->TextView();
	EXPECT_GE(textView->Bounds().Height() + 1, textView->CountLines() * textView->LineHeight());
	BRect textFrame = wide->ConvertFromScreen(textView->ConvertToScreen(textView->Bounds()));
	EXPECT_LT(textFrame.bottom, wide->ConvertFromScreen(wide->ButtonAt(0)->ConvertToScreen(BPoint())).y);
	wide->Quit();

	BAlert* labels = new BAlert("", "t", "A", "Longer", nullptr, B_WIDTH_FROM_LABEL);
	labels->Lock();
	EXPECT_LT(labels->ButtonAt(0)->Bounds().Width(), labels->ButtonAt(1)->Bounds().Width());
	labels->Quit();
}

namespace {

// A window whose handler runs an alert synchronously, as the viewer's
// Save As does without an image.
class AskingWindow : public ControlTestWindow {
public:
	using ControlTestWindow::ControlTestWindow;

	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'ask ') {
			BAlert* alert = new BAlert("", "No image to save.", "OK");
			fAnswer = alert->Go();
			return;
		}
		ControlTestWindow::MessageReceived(message);
	}
	std::atomic<int32> fAnswer{-5};
};

} // namespace

TEST(AlertTest, AlertFromAWindowThreadDoesNotBlockThatWindow)
{
	HeadlessServer* server = TestServer();
	AskingWindow* window = new AskingWindow();
	window->Show();
	ASSERT_TRUE(server->WaitForIdle());
	window->PostMessage('ask ');
	BAlert* alert = WaitForAlert(server);
	ASSERT_NE(alert, nullptr);

	// While Go() waits, the asking window still draws what was invalidated.
	server->TakeUploadedRects(window);
	if (window->LockWithTimeout(2000000) == B_OK) {
		window->Panel()->SetViewColor(0, 0, 255);
		window->Panel()->Invalidate();
		window->Unlock();
	} else {
		ADD_FAILURE() << "the asking window stays locked";
	}
	bool drawn = false;
	for (int i = 0; i < 300 && !drawn; i++) {
		drawn = !server->TakeUploadedRects(window).empty();
		snooze(10000);
	}
	EXPECT_TRUE(drawn);

	server->Click(alert, ButtonCenter(alert, 0));
	for (int i = 0; i < 300 && window->fAnswer == -5; i++)
		snooze(10000);
	EXPECT_EQ(window->fAnswer, 0);
	EXPECT_TRUE(server->WaitForIdle());
	window->Close();
	server->WaitForIdle();
}

TEST(AlertTest, AsynchronousGoSendsTheIndex)
{
	HeadlessServer* server = TestServer();
	ControlTestWindow* window = new ControlTestWindow();
	window->Show();
	BAlert* alert = new BAlert("", "Go on?", "No", "Yes", nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	alert->SetShortcut(0, 'n');
	EXPECT_EQ(alert->Go(new BInvoker(new BMessage('answ'), window)), B_OK);
	ASSERT_TRUE(server->WaitForIdle());
	server->TypeKey(alert, "n", 0);
	ASSERT_TRUE(server->WaitForIdle());
	EXPECT_EQ(window->Commands(), std::vector<uint32>{'answ'});
	int32 which = -1;
	EXPECT_EQ(window->LastMessage().FindInt32("which", &which), B_OK);
	EXPECT_EQ(which, 0);
	window->Close();
	server->WaitForIdle();
}

// Dialogs and alerts belong to the window they were opened from: the
// desktop keeps them over it, and an alert opens over it rather than in
// the middle of a large screen. Windows of their own belong to none.
TEST(AlertTest, BelongsToTheWindowThatOpensIt)
{
	HeadlessServer* server = TestServer();
	ASSERT_NE(server, nullptr);
	BRect screen = server->ScreenFrame();
	BWindow* document = new BWindow(BRect(700, 300, 999, 499), "document", B_DOCUMENT_WINDOW, 0);
	document->Show();
	EXPECT_EQ(server->Opener(document), nullptr);
	AskingWindow* window = new AskingWindow(BRect(40, 600, 439, 899));
	window->Show();

	// Shown by a thread that is no window's: the window in front opened it.
	BWindow* dialog = new BWindow(BRect(700, 100, 899, 199), "Delay", B_TITLED_WINDOW, 0);
	dialog->Show();
	EXPECT_EQ(server->Opener(dialog), window);
	dialog->Lock();
	dialog->Quit();

	window->PostMessage('ask ');
	BAlert* alert = WaitForAlert(server);
	ASSERT_NE(alert, nullptr);
	EXPECT_EQ(server->Opener(alert), window);
	alert->Lock();
	BRect frame = alert->Frame();
	alert->Unlock();
	BRect over = window->Frame();
	EXPECT_NEAR((frame.left + frame.right) / 2, (over.left + over.right) / 2, 1);
	EXPECT_NEAR((frame.top + frame.bottom) / 2, (over.top + over.bottom) / 2, 1);
	EXPECT_TRUE(screen.Contains(frame));
	server->TypeKey(alert, "\n", 0);
	for (int i = 0; i < 300 && window->fAnswer == -5; i++)
		snooze(10000);
	EXPECT_TRUE(server->WaitForIdle());
	window->Close();
	document->Lock();
	document->Quit();
	server->WaitForIdle();
}
