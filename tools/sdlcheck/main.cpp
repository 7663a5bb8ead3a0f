// Opens a real window through the display server, draws a known picture
// and reports on standard output what reaches it, so a script can compare
// the screen's pixels and drive it with real X input (tests/e2e).
//
//   ready             the picture is on the screen
//   key <hex bytes>   a key reached the view
//   resized <w> <h>   the window changed size
// The key f makes the window cover the screen without a border, as the
// viewer's full-screen mode does. It quits on the key q, or after 30 seconds.

#include <cstdio>
#include <string>

#include <Message.h>
#include <OS.h>
#include <Screen.h>
#include <View.h>
#include <Window.h>

namespace {

const uint32 kReport = 'rdy?';

class PictureView : public BView {
public:
	PictureView(BRect frame) : BView(frame, "picture", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}

	void Draw(BRect) override
	{
		BRect b = Bounds();
		SetHighColor(255, 0, 0);
		FillRect(BRect(b.left, b.top, b.left + b.Width() / 2, b.bottom));
		SetHighColor(0, 0, 255);
		FillRect(BRect(b.left + b.Width() / 2 + 1, b.top, b.right, b.bottom));
	}

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		std::string hex;
		for (int32 i = 0; i < numBytes; i++) {
			char part[4];
			std::snprintf(part, sizeof(part), "%02x", uint8(bytes[i]));
			hex += part;
		}
		std::printf("key %s\n", hex.c_str());
		std::fflush(stdout);
		if (numBytes == 1 && bytes[0] == 'q')
			done = true;
		if (numBytes == 1 && bytes[0] == 'f') {
			BRect screen = BScreen(Window()).Frame();
			Window()->SetLook(B_NO_BORDER_WINDOW_LOOK);
			Window()->MoveTo(-2, -2);
			Window()->ResizeTo(screen.Width(), screen.Height());
			Window()->MoveTo(0, 0);
		}
	}

	bool done = false;
};

class CheckWindow : public BWindow {
public:
	CheckWindow()
		: BWindow(BRect(40, 50, 239, 149), "sdl check", B_TITLED_WINDOW, 0)
	{
		fView = new PictureView(Bounds());
		AddChild(fView);
		fView->MakeFocus(true);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kReport) {
			fView->Sync();
			std::printf("ready\n");
			std::fflush(stdout);
			return;
		}
		BWindow::MessageReceived(message);
	}

	void FrameResized(float width, float height) override
	{
		fView->Sync();
		std::printf("resized %g %g\n", width, height);
		std::fflush(stdout);
	}

	bool Done() const { return fView->done; }

private:
	PictureView* fView;
};

}

int main()
{
	auto* window = new CheckWindow();
	window->Show();
	window->PostMessage(kReport);
	bigtime_t end = system_time() + 30000000;
	while (system_time() < end) {
		window->Lock();
		bool done = window->Done();
		window->Unlock();
		if (done)
			break;
		snooze(20000);
	}
	window->Lock();
	window->Quit();
	return 0;
}
