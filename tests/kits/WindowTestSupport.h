/*
 * Gives window tests a fixture, a scriptable view and pixel comparison. A test puts lambdas into a
 * HookView, adds it to a BWindow, shows the window through Shown and then drives it, calling Idle
 * where it must wait for the server again. Close ends the window's life. The fixture's server
 * pointer has to be set by SetUp before Shown or Idle dereference it.
 */
#ifndef LUMO_WINDOW_TEST_SUPPORT_H
#define LUMO_WINDOW_TEST_SUPPORT_H

// Shared pieces of the window and view tests: the headless server, a view
// whose hooks a test fills in, and pixel checks.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <HeadlessServer.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

class HeadlessTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		server = HeadlessServer::Install();
		// A fatal failure makes gtest skip the test body, but it returns only from this function,
		// so an overriding SetUp carries on after its call here.
		ASSERT_NE(server, nullptr) << "another display backend is running";
	}

	// Shows the window and waits until it has drawn.
	template <typename W>
	W* Shown(W* window)
	{
		window->Show();
		// EXPECT rather than ASSERT, because gtest's fatal checks need a function returning void.
		EXPECT_TRUE(server->WaitForIdle());
		return window;
	}

	static void Close(BWindow* window)
	{
		// Quit needs the window locked and deletes it, so the pointer is dead afterwards.
		if (window->Lock())
			window->Quit();
	}

	bool Idle() { return server->WaitForIdle(); }

	HeadlessServer* server = nullptr;
};

// A view whose hooks are lambdas.
class HookView : public BView {
public:
	HookView(BRect frame, const char* name, uint32 mode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW)
		: BView(frame, name, mode, flags)
	{
	}

	std::function<void(BView*, BRect)> onDraw;
	std::function<void(const std::string&)> onKey;
	std::function<void(BPoint)> onMouseDown;
	std::function<void(BPoint)> onMouseUp;
	std::function<void(BPoint, uint32)> onMouseMoved;
	std::function<void(BMessage*)> onMessage;
	std::function<void()> onPulse;
	int32 draws = 0;

	void Draw(BRect update) override
	{
		draws++;
		if (onDraw)
			onDraw(this, update);
	}
	void KeyDown(const char* bytes, int32 numBytes) override
	{
		if (onKey)
			onKey(std::string(bytes, numBytes));
		else
			BView::KeyDown(bytes, numBytes);
	}
	void MouseDown(BPoint where) override
	{
		if (onMouseDown)
			onMouseDown(where);
	}
	void MouseUp(BPoint where) override
	{
		if (onMouseUp)
			onMouseUp(where);
	}
	void MouseMoved(BPoint where, uint32 transit, const BMessage*) override
	{
		if (onMouseMoved)
			onMouseMoved(where, transit);
	}
	void MessageReceived(BMessage* message) override
	{
		// A hook replaces BView's handling altogether; to keep the default as well, it must call
		// BView::MessageReceived itself.
		if (onMessage)
			onMessage(message);
		else
			BView::MessageReceived(message);
	}
	void Pulse() override
	{
		if (onPulse)
			onPulse();
	}
};

inline std::string ColorText(rgb_color c)
{
	return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", "
		+ std::to_string(c.blue) + ")";
}

// Each channel within `tolerance`.
inline ::testing::AssertionResult PixelIs(
	const WindowPixels& pixels, int32 x, int32 y, rgb_color expected, int tolerance = 0)
{
	// Alpha is not compared. The channels promote to int before subtracting, so 250 against 255
	// gives 5 and does not wrap.
	rgb_color got = pixels.At(x, y);
	if (std::abs(got.red - expected.red) <= tolerance
		&& std::abs(got.green - expected.green) <= tolerance
		&& std::abs(got.blue - expected.blue) <= tolerance)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
										 << ColorText(got) << ", expected "
										 << ColorText(expected);
}

constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kGreen = {0, 255, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};
constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};

#endif
