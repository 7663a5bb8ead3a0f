#ifndef LUMO_HEADLESS_SERVER_H
#define LUMO_HEADLESS_SERVER_H

// The display server without native windows, for tests: window buffers
// live in memory, and the test plays the user. Install() before the first
// window is made (or run with LUMO_BACKEND=headless) chooses it for the
// whole process.
//
// The input calls post the messages a real display would send and return
// at once; WaitForIdle() then waits until every looper has handled them
// (and what they posted in turn). Points are in the window's coordinates.
// ReadPixels and SavePNG show what reached the "screen": the parts of the
// window's buffer that were uploaded.

#include <string>
#include <vector>

#include <GraphicsDefs.h>
#include <Point.h>
#include <Rect.h>

class BView;
class BWindow;

namespace lumo {
class DisplayServer;
class HeadlessBackend;
class WindowClient;
}

// One drawing call of a view, in the view's coordinates. For fills
// `destination` is the filled rectangle (the bounding box for lines,
// ellipses and triangles) and `source` is invalid; for bitmaps `source` is
// the part of the bitmap drawn and `destination` where it went.
struct DrawOp {
	enum Kind {
		FILL_RECT,
		STROKE_RECT,
		STROKE_LINE,
		FILL_ROUND_RECT,
		STROKE_ROUND_RECT,
		FILL_POLYGON,
		STROKE_POLYGON,
		FILL_ELLIPSE,
		STROKE_ELLIPSE,
		DRAW_STRING,
		DRAW_BITMAP,
		VIEW_COLOR,
		VIEW_BITMAP,
	};
	Kind kind;
	BRect source;
	BRect destination;
	rgb_color color;
	std::string text;
};

// A window's pixels as they reached the screen: B_RGB32, `width` pixels a row.
struct WindowPixels {
	int32 width = 0;
	int32 height = 0;
	std::vector<uint32> pixels;  // 0xAARRGGBB, row after row

	// The pixel at (x, y) as a colour (alpha 255); black outside.
	rgb_color At(int32 x, int32 y) const;
};

class HeadlessServer {
public:
	// Chooses the headless backend; returns the one server (later calls
	// return the same). Fails (null) when another backend already runs.
	static HeadlessServer* Install();
	static HeadlessServer* Get();

	// Input.
	void TypeKey(BWindow* window, const char* utf8, uint32 modifiers = 0);
	void MouseDown(BWindow* window, BPoint where, uint32 buttons = 1, int32 clicks = 1);
	void MouseUp(BWindow* window, BPoint where);
	void MouseMove(BWindow* window, BPoint where);
	void Click(BWindow* window, BPoint where, uint32 buttons = 1, int32 clicks = 1);
	// Presses at `from`, moves in `steps` steps to `to`, releases there.
	void Drag(BWindow* window, BPoint from, BPoint to, uint32 buttons = 1, int32 steps = 4);
	void DropFiles(BWindow* window, BPoint where, const std::vector<std::string>& paths);
	// Turns the wheel with the pointer at `where`: positive dy scrolls down
	// (towards the end), one unit a notch.
	void Wheel(BWindow* window, BPoint where, float dx, float dy);
	// As the user dragging the window's border: width and height in the
	// window's Bounds() measure.
	void ResizeWindow(BWindow* window, float width, float height);
	void CloseWindow(BWindow* window);

	// True once every looper is idle; false after `timeout` microseconds.
	bool WaitForIdle(bigtime_t timeout = 10000000);

	// Output.
	WindowPixels ReadPixels(BWindow* window);
	status_t SavePNG(BWindow* window, const char* path);
	// The rectangles (window coordinates) uploaded since the last call.
	std::vector<BRect> TakeUploadedRects(BWindow* window);
	std::vector<DrawOp> DrawOps(BView* view);
	void ClearDrawOps(BView* view);
	int32 BeepCount() const;
	BRect ScreenFrame() const;
	void SetScreenFrame(BRect frame);
	// The monitor's ICC profile, as a colour-managed desktop advertises it:
	// what every window presents from now on (and what is on the screen
	// already) reaches the screen through it. Null or no bytes for none.
	// B_BAD_DATA or B_BAD_VALUE for a profile that cannot be used, which
	// leaves the pixels as they are.
	status_t SetMonitorProfile(const void* profile, size_t size);
	// The windows the server knows, front to back.
	std::vector<BWindow*> Windows() const;
	// The window the desktop keeps `window` over (the one that opened it),
	// or null.
	BWindow* Opener(BWindow* window) const;

private:
	explicit HeadlessServer(lumo::HeadlessBackend* backend);
	static HeadlessServer* FaceOf(lumo::DisplayServer* running);
	lumo::WindowClient* Client(BWindow* window) const;

	lumo::HeadlessBackend* fBackend;
};

#endif
