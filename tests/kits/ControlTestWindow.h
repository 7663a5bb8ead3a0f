#ifndef LUMO_CONTROL_TEST_WINDOW_H
#define LUMO_CONTROL_TEST_WINDOW_H

// A headless window for the controls' tests: it records the command of
// every message that reaches it, and goes away with the test.

#include <mutex>
#include <vector>

#include <HeadlessServer.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

class ControlTestWindow : public BWindow {
public:
	explicit ControlTestWindow(BRect frame = BRect(100, 100, 499, 399))
		: BWindow(frame, "test", B_TITLED_WINDOW, 0)
	{
		fPanel = new BView(Bounds(), "panel", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
		fPanel->SetViewColor(216, 216, 216);
		AddChild(fPanel);
	}

	void MessageReceived(BMessage* message) override
	{
		// The kits' own messages begin with an underscore.
		if ((message->what >> 24) != '_') {
			std::lock_guard<std::mutex> lock(fLock);
			fCommands.push_back(message->what);
			fMessages.push_back(*message);
			return;
		}
		BWindow::MessageReceived(message);
	}

	std::vector<uint32> Commands()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fCommands;
	}

	BMessage LastMessage()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fMessages.empty() ? BMessage() : fMessages.back();
	}

	void ClearCommands()
	{
		std::lock_guard<std::mutex> lock(fLock);
		fCommands.clear();
		fMessages.clear();
	}

	BView* Panel() const { return fPanel; }

	// Closes the window from the test's thread.
	void Close()
	{
		if (Lock())
			Quit();
	}

private:
	std::mutex fLock;
	std::vector<uint32> fCommands;
	std::vector<BMessage> fMessages;
	BView* fPanel;
};

inline HeadlessServer* TestServer()
{
	static HeadlessServer* server = HeadlessServer::Install();
	return server;
}

// The centre of a rectangle.
inline BPoint Middle(BRect r)
{
	return BPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

#endif
