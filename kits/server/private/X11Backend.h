#ifndef LUMO_X11_BACKEND_H
#define LUMO_X11_BACKEND_H

// Kit-internal: the display server on an X11 desktop, spoken to through
// Xlib on one connection of its own.
//
// Threads: one server thread owns the Display; Xlib is not made
// thread-safe (no XInitThreads), since nothing else calls it. The windows'
// threads reach the server only through a command queue and each window's
// image, each behind its own mutex, and wake it through an eventfd that
// the server polls beside the X connection. A present copies the damaged
// rows of the window's buffer into the window's image (shared memory that
// the X server reads, so it is the only copy besides the window's own
// pixels) and leaves the rectangles for the server thread, which puts
// them; the next present of that window waits until the X server has read
// the last one, so it never sees a half-written picture. The server never
// locks a looper: input leaves it as posted messages.
//
// X11Backend.cpp holds the start, the loop and the pixels; X11Windows.cpp
// the native windows and how the desktop places them; X11Input.cpp the
// keys, the mouse and the focus; X11Drop.cpp files dropped from other
// programs (XDND); X11MonitorColor.cpp the monitors' colour profiles.
//
// Nothing that costs a round trip to the X server is done before the first
// window is on the screen unless that window needs it: the atoms are
// interned in one request, and the input method (whose Compose table
// Xlib compiles when it opens) comes after the first picture.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DisplayServer.h"
#include "X11Atoms.h"

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;
typedef struct _XIM* XIM;
typedef struct _XIC* XIC;
struct _XImage;

namespace lumo {

class MonitorTransform;
class X11MonitorProfiles;

class X11Backend : public DisplayServer {
public:
	// Opens the display on the server thread and returns; windows made
	// meanwhile wait in the queue. Without a display it prints the reason
	// and ends the process with status 1.
	static X11Backend* Start();
	~X11Backend() override;

	const char* Name() const override { return "x11"; }
	void Present(int32 id, const PixelBuffer& buffer, const Region& damage) override;
	bool DrawingPixels(int32 id, int32 width, int32 height, PixelBuffer* pixels) override;
	void DoneDrawing(int32 id) override;
	void Sync(int32 id) override;
	BRect ScreenFrame() override;
	void Beep() override;

protected:
	void NativeCreate(int32 id, const Record& record) override;
	void NativeDestroy(int32 id) override;
	void NativeSetVisible(int32 id, const Record& record) override;
	void NativeSetFrame(int32 id, const Record& record) override;
	void NativeSetTitle(int32 id, const Record& record) override;
	void NativeSetStyle(int32 id, const Record& record) override;
	void NativeSetSizeLimits(int32 id, float minWidth, float maxWidth, float minHeight,
		float maxHeight) override;
	void NativeActivate(int32 id) override;
	void NativeSetParent(int32 id, int32 parent) override;

private:
	X11Backend() = default;

	// A window's pixels as the X server gets them: shared memory when the
	// server can attach it, plain memory sent in the request otherwise.
	struct Image {
		uint8* bits = nullptr;
		int32 width = 0;
		int32 height = 0;
		int32 bytesPerRow = 0;
		int shmId = -1;  // -1: plain memory
		void* shmInfo = nullptr;  // XShmSegmentInfo, once attached
		_XImage* ximage = nullptr;  // made by the server thread
	};
	// What the windows' threads and the server share, per window, under
	// fImageLock.
	struct Surface {
		// What the window draws into (DrawingPixels), and what the X server
		// reads where no transform stands between; null for a window that
		// keeps a buffer of its own.
		std::unique_ptr<Image> drawing;
		bool drawingHeld = false;  // from DrawingPixels to the window's Present
		bool showsDrawing = false;  // the last present went up from drawing
		bool mapped = false;  // on the screen: what is put there is read
		// What the X server reads otherwise: the window's pixels copied, or
		// converted through the transform.
		std::unique_ptr<Image> image;
		bool filled = false;  // what it shows holds a picture (not just zeros)
		Region damage;
		uint64 queued = 0;    // presents handed over
		uint64 uploaded = 0;  // presents on the screen
		int32 inFlight = 0;  // shared-memory puts not yet read
		uint64 putQueued = 0;   // the presents that put carries
		// What the pixels go through; the server sets it.
		std::shared_ptr<const MonitorTransform> transform;
		bool redoAll = false;  // the transform changed: convert everything
	};
	// What only the server thread touches (see X11Windows.cpp).
	struct Native {
		unsigned long window = 0;
		// What the window asked for.
		BRect frame;
		std::string title;
		window_look look = B_TITLED_WINDOW_LOOK;
		window_feel feel = B_NORMAL_WINDOW_FEEL;
		uint32 flags = 0;
		int32 parent = -1;
		int32 minWidth = 1;
		int32 maxWidth = 16384;
		int32 minHeight = 1;
		int32 maxHeight = 16384;
		bool dirty = false;  // asked for and not applied yet
		// What the desktop was told.
		bool bordered = true;
		bool fullScreen = false;
		// Left full screen, and the window manager may not have drawn
		// the frame again yet.
		bool unframed = false;
		bool above = false;
		bool overrideRedirect = false;
		int32 askedWidth = 0;
		int32 askedHeight = 0;
		bool shown = false;    // asked to be visible
		bool everShown = false;
		bool mapped = false;   // viewable, as the X server said
		bool wantsFocus = false;  // once mapped
		// The size the X server has for it.
		int32 width = 0;
		int32 height = 0;
		// Waiting for the desktop to carry out a change.
		bool settling = false;
		int32 corrections = 0;
		bigtime_t correctAt = 0;
		bool frameKnown = false;
		int32 frameX = 0;
		int32 frameY = 0;
		bigtime_t settleBy = 0;
		XIC inputContext = nullptr;
		int32 monitor = -1;  // whose profile its pixels go through
	};
	// A drag from another program over one of our windows (X11Drop.cpp).
	struct Drag {
		unsigned long source = 0;
		unsigned long target = 0;
		int32 version = 0;
		bool hasUriList = false;
		int32 x = 0;  // root coordinates of the last position
		int32 y = 0;
		bool dropping = false;
		unsigned long dropTime = 0;
	};
	struct Monitor {
		BRect frame;
	};

	[[noreturn]] static void Fail(const std::string& error);
	bool Init(std::string* error);
	void Run();
	void Queue(std::function<void()> command);
	void Wake();
	void Handle(XEvent& event);
	int32 IdForWindow(unsigned long window);
	void ReadMonitors();
	int32 MonitorAt(BPoint point);
	// Windows (X11Windows.cpp).
	void Create(int32 id, const WindowParams& params);
	void Show(int32 id, Native& native);
	void Hide(int32 id, Native& native);
	void SetTitleOf(Native& native);
	void SetHints(Native& native);
	void SetNetState(Native& native);
	void SendNetState(Native& native, bool add, unsigned long state);
	void SetMotifHints(Native& native, bool decorated);
	void ApplyPending();
	void ApplyPending(int32 id, Native& native);
	bool CoversScreen(const Native& native);
	void Place(Native& native);
	void StartSettling(Native& native);
	void GetGeometry(const Native& native, int* x, int* y, int* width, int* height);
	bool IsWhereAsked(const Native& native);
	bool IsFrameShift(const Native& native);
	void NoteFrame(Native& native);
	bool Settle();
	void ReportGeometry(int32 id, Native& native);
	void HandleConfigure(int32 id, Native& native, XEvent& event);
	void HandleMap(int32 id, Native& native, bool mapped);
	void HandleClientMessage(int32 id, Native& native, XEvent& event);
	void RaiseAndActivate(Native& native);
	// Input (X11Input.cpp).
	// Key repeat, and the input method where one is of use.
	void SetUpKeyboard();
	// Whether a key of the keyboard's map, or the key pressed, may begin a
	// compose sequence.
	bool KeyboardCanCompose();
	bool KeyCanCompose(XEvent& press);
	// The input method, or the fact that there is none, once for good.
	void OpenInputMethodOnce();
	// ownOnly: Xlib's own method, without looking for a server.
	void OpenInputMethod(bool ownOnly);
	void CloseInputMethod();
	void HandleKey(int32 id, Native& native, XEvent& event);
	void HandleButton(int32 id, XEvent& event);
	void HandleMotion(int32 id, XEvent& event);
	void HandleCrossing(int32 id, Native& native, XEvent& event);
	void HandleFocus(int32 id, Native& native, XEvent& event);
	// Drops (X11Drop.cpp).
	void HandleDndMessage(XEvent& event);
	void HandleSelection(XEvent& event);
	void SendDndStatus(bool accept);
	void FinishDrop(bool accepted);
	// Pixels (X11Backend.cpp).
	// The image the X server is shown the window from, under fImageLock.
	static Image* Shown(Surface& surface)
	{
		return surface.showsDrawing ? surface.drawing.get() : surface.image.get();
	}
	// Waits, under fImageLock, until the X server has read the window's last
	// put (presented: and every present so far), but never for long.
	void WaitPutRead(std::unique_lock<std::mutex>& lock, int32 id, bool presented);
	// Puts all of what the window shows, under fImageLock.
	void PutWhole(int32 id, Native& native, Surface& surface);
	std::unique_ptr<Image> MakeImage(int32 width, int32 height);
	void FreeImage(std::unique_ptr<Image> image);
	bool PrepareImage(Image& image);
	void WaitStarted();
	void Upload();
	// Puts what the window presented and not yet put, and `also` (an
	// exposed part), under fImageLock.
	void Put(int32 id, Native& native, Surface& surface, const Region& also);
	void HandleShmCompletion(XEvent& event);
	// Monitor colour (X11MonitorColor.cpp).
	void WatchMonitorProfiles();
	void HandleRootProperty(XEvent& event);
	// The desktop added, removed, moved or resized a monitor: every window
	// goes through the profile of the monitor it is on now.
	void HandleMonitorsChanged();
	// Has the window's pixels go through the profile of the monitor it is
	// on now, asking it to present them anew when that changed. Takes
	// fImageLock, so it is called without.
	void FollowMonitor(int32 id, Native& native);

	std::thread fThread;
	int fWakeFd = -1;
	std::mutex fStartLock;
	std::condition_variable fStart;
	std::atomic<bool> fStarted{false};

	Display* fDisplay = nullptr;
	int fScreen = 0;
	unsigned long fRoot = 0;
	void* fVisual = nullptr;
	int fDepth = 0;
	unsigned long fColormap = 0;
	X11Atoms fAtoms;
	bool fShm = false;  // read by windows' threads after the start only
	int fShmOpcode = 0;
	void* fGC = nullptr;  // a GC of the windows' depth, on first use
	int fShmCompletion = -1;
	std::string fClassName;
	std::vector<Monitor> fMonitors;  // the primary first
	int fRandrEvent = -1;  // XRandR's first event, or -1 without it
	// fScreenFrame is read by windows' threads while the server thread
	// follows the desktop's monitors.
	std::mutex fScreenLock;
	BRect fScreenFrame;
	bool fPresentedOnce = false;
	bool fKeyboardSetUp = false;
	bool fInputMethodTried = false;
	XIM fInputMethod = nullptr;
	unsigned long fLastButtonTime = 0;
	bigtime_t fLastClickAt = 0;
	uint32 fLastClickButton = 0;
	BPoint fLastClickWhere;
	int32 fClicks = 0;
	bool fKeyDown[256] = {};
	int32 fFocus = -1;  // the window with the keyboard
	// When a window of ours last lost it: the keyboard moving between two
	// of our windows is away from both for a moment, which is no loss.
	bigtime_t fFocusLostAt = 0;
	Drag fDrag;

	std::mutex fQueueLock;
	std::deque<std::function<void()>> fCommands;

	std::mutex fImageLock;
	std::condition_variable fImageChanged;
	std::map<int32, Surface> fSurfaces;
	// Images a window let go of, for the server thread to free.
	std::vector<std::unique_ptr<Image>> fRetired;

	std::map<int32, Native> fNative;

	std::unique_ptr<X11MonitorProfiles> fMonitorProfiles;
};

}

#endif
