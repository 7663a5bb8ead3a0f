#ifndef LUMO_DISPLAY_SERVER_H
#define LUMO_DISPLAY_SERVER_H

// Kit-internal: the display server as the windows see it. One server runs
// per process, started by the first window (or BScreen); its backend is
// chosen then: headless when LUMO_BACKEND=headless or HeadlessServer::
// Install() came first; x11 (Xlib) on an X11 desktop; sdl on Wayland, when
// LUMO_BACKEND=sdl, or when SDL_VIDEODRIVER names a driver for SDL.
//
// Threads: every call here may come from any window's thread (usually with
// that window locked). The server never locks a looper: it only posts
// messages to windows, so a window may call it while locked without any
// risk of the two waiting on each other. Input reaches a window as the
// messages BWindow::DispatchMessage routes (B_KEY_DOWN, B_MOUSE_DOWN, ...).
//
// The threading rules of the kits are written in kits/THREADS.md.

#include <map>
#include <mutex>
#include <string>

#include <InputDefs.h>
#include <WindowDefs.h>
#include <Point.h>
#include <Rect.h>

#include "Region.h"
#include "WindowClient.h"

class BMessage;

namespace lumo {

// A window's pixels: ARGB32, B, G, R, A in memory.
struct PixelBuffer {
	uint8* bits = nullptr;
	int32 width = 0;
	int32 height = 0;
	int32 bytesPerRow = 0;
};

struct WindowParams {
	BRect frame;  // content area, screen coordinates
	std::string title;
	window_look look = B_TITLED_WINDOW_LOOK;
	window_feel feel = B_NORMAL_WINDOW_FEEL;
	uint32 flags = 0;
};

// The message fields the server adds beside the platform's own.
inline constexpr const char* kDropPointField = "_lumo:drop_point";
// Asks a window to present all of its pixels again: the server keeps them
// converted for the monitor, and the monitor or its profile changed.
inline constexpr uint32 kPresentAllMessage = '_lpa';

class DisplayServer {
public:
	// Starts the server on first use. Without a display the backend prints
	// "lumoview: cannot open a display: ..." and ends the process with
	// status 1.
	static DisplayServer* Default();
	// The running server, or null before the first window.
	static DisplayServer* Running();
	// Used by HeadlessServer::Install: the server to run from now on, if
	// none runs yet. Returns the running one.
	static DisplayServer* InstallIfNone(DisplayServer* server);

	virtual ~DisplayServer();
	virtual const char* Name() const = 0;
	virtual bool IsHeadless() const { return false; }

	int32 AddWindow(WindowClient* client, const WindowParams& params);
	void RemoveWindow(int32 id);
	void SetVisible(int32 id, bool visible);
	// Frame of the content area in screen coordinates.
	void SetFrame(int32 id, BRect frame);
	void SetTitle(int32 id, const char* title);
	void SetStyle(int32 id, window_look look, window_feel feel, uint32 flags);
	void SetSizeLimits(int32 id, float minWidth, float maxWidth, float minHeight, float maxHeight);
	void Activate(int32 id);
	// The window that opened this one, which the desktop keeps it over;
	// kFrontWindow names the window in front, -1 none.
	static constexpr int32 kFrontWindow = -2;
	void SetParent(int32 id, int32 parent);

	// Copies the damaged part of a window's buffer to the screen.
	virtual void Present(int32 id, const PixelBuffer& buffer, const Region& damage) = 0;
	// Memory the display reads the window's pixels from, for the window to
	// draw into so that its presents copy nothing: width x height pixels
	// that keep what was drawn last, the overlap where the size changed.
	// From this call to the window's next Present (or DoneDrawing) the
	// server shows nothing from it, so no picture is read half drawn.
	// False where the server has none to give; the window then draws into
	// a buffer of its own.
	virtual bool DrawingPixels(int32 id, int32 width, int32 height, PixelBuffer* pixels)
	{
		(void)id;
		(void)width;
		(void)height;
		(void)pixels;
		return false;
	}
	// The window drew nothing more to present; the server may show what it
	// holds again.
	virtual void DoneDrawing(int32 id) { (void)id; }
	// Returns once everything presented so far is on the screen.
	virtual void Sync(int32 id) { (void)id; }

	void GetMouse(int32 id, BPoint* where, uint32* buttons);
	virtual BRect ScreenFrame() = 0;
	virtual void Beep() = 0;

	// True when the window is shown and no modal window of the application
	// keeps input away from it.
	bool AcceptsInput(int32 id);

protected:
	struct Record {
		WindowClient* client = nullptr;
		WindowParams params;
		bool visible = false;
		BPoint mouse;
		uint32 buttons = 0;
		uint64 order = 0;  // higher is more in front
		int32 parent = -1;
	};

	DisplayServer() = default;

	// Backend side; called with fLock held, so they must not call back.
	virtual void NativeCreate(int32 id, const Record& record) = 0;
	virtual void NativeDestroy(int32 id) = 0;
	virtual void NativeSetVisible(int32 id, const Record& record) = 0;
	virtual void NativeSetFrame(int32 id, const Record& record) = 0;
	virtual void NativeSetTitle(int32 id, const Record& record) { (void)id, (void)record; }
	virtual void NativeSetStyle(int32 id, const Record& record) { (void)id, (void)record; }
	virtual void NativeSetSizeLimits(int32, float, float, float, float) {}
	virtual void NativeActivate(int32 id) { (void)id; }
	virtual void NativeSetParent(int32 id, int32 parent) { (void)id, (void)parent; }

	// Input, from the backend to the window. `userInput` messages are held
	// back from windows a modal window blocks. The mouse state is kept for
	// GetMouse. Return false when the window is gone or blocked.
	bool Deliver(int32 id, BMessage* message, bool userInput);
	void NoteMouse(int32 id, BPoint where, uint32 buttons);
	// The window in front that takes input, for backends with one pointer.
	int32 FrontWindow();

	// Under fLock.
	Record* Find(int32 id);
	bool BlockedByModal(int32 id);

	std::recursive_mutex fLock;
	std::map<int32, Record> fWindows;
	int32 fNextId = 1;
	uint64 fNextOrder = 1;
};

// Fills a B_KEY_DOWN (or B_KEY_UP) message as the windows expect it.
void make_key_message(BMessage* message, uint32 what, const char* bytes, uint32 modifiers,
	int32 key, int32 rawChar);

}

#endif
