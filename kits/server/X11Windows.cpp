// The native windows of the X11 backend: making, placing, styling and
// showing them on the server thread, and what the desktop does to them.
//
// The kits' frame of a window is its content area in screen coordinates.
// What the windows ask for is kept per window (Native::frame, look, ...)
// and applied once the commands at hand are handled (ApplyPending), so a
// burst of moves and resizes reaches the desktop as one change. A window
// manager answers such a change in its own time and may shift it by the
// frame it draws; until the window is where it was asked to be (or a
// while has passed), what the desktop reports is the answer to our own
// request and not news for the window, and a shifted answer is corrected.
// Only changes made while nothing of ours is pending are the user's, and
// reach the window as B_WINDOW_MOVED and B_WINDOW_RESIZED.

#include "X11Backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <AppDefs.h>
#include <Message.h>
#include <OS.h>

#include "WindowKinds.h"
#include "X11Desktop.h"

namespace lumo {

namespace {

// How long the desktop has to carry out a change, and how often a shifted
// answer is corrected within that time.
const bigtime_t kSettleTime = 1500000;
const bigtime_t kCorrectAfter = 150000;
const int32 kCorrections = 4;

const long kEventMask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask
	| ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask
	| LeaveWindowMask | FocusChangeMask | PropertyChangeMask;

// The title the window manager shows: an untitled window goes by the
// application's name, as the desktop's task lists know it.
std::string NativeTitle(const std::string& title)
{
	if (!title.empty())
		return title;
	return program_invocation_short_name;
}

// The title as Latin-1 for WM_NAME, or false when it has other characters.
bool ToLatin1(const std::string& utf8, std::string* latin1)
{
	latin1->clear();
	for (size_t i = 0; i < utf8.size(); i++) {
		uint8 c = uint8(utf8[i]);
		if (c < 0x80) {
			latin1->push_back(char(c));
		} else if ((c == 0xc2 || c == 0xc3) && i + 1 < utf8.size()) {
			latin1->push_back(char(((c & 0x03) << 6) | (uint8(utf8[++i]) & 0x3f)));
		} else {
			return false;
		}
	}
	return true;
}

}

void X11Backend::NativeCreate(int32 id, const Record& record)
{
	WindowParams params = record.params;
	{
		std::lock_guard<std::mutex> lock(fImageLock);
		fSurfaces[id] = Surface();
	}
	Queue([this, id, params] { Create(id, params); });
}

void X11Backend::Create(int32 id, const WindowParams& params)
{
	Native native;
	native.frame = params.frame;
	native.title = params.title;
	native.look = params.look;
	native.feel = params.feel;
	native.flags = params.flags;
	native.bordered = params.look != B_NO_BORDER_WINDOW_LOOK;
	native.overrideRedirect = IsMenu(params.look, params.feel);
	native.width = PixelWidth(params.frame);
	native.height = PixelHeight(params.frame);
	XSetWindowAttributes attributes = {};
	// No background: what the window shows before its first picture is
	// what was there, never a flash of another colour.
	attributes.background_pixmap = None;
	attributes.border_pixel = 0;
	attributes.colormap = fColormap;
	attributes.event_mask = kEventMask;
	attributes.override_redirect = native.overrideRedirect ? True : False;
	unsigned long mask = CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask | CWOverrideRedirect;
	native.window = XCreateWindow(fDisplay, fRoot, int(params.frame.left), int(params.frame.top),
		unsigned(native.width), unsigned(native.height), 0, fDepth, InputOutput,
		static_cast<Visual*>(fVisual), mask, &attributes);
	Window window = native.window;
	XClassHint classHint;
	classHint.res_name = fClassName.data();
	classHint.res_class = fClassName.data();
	XSetClassHint(fDisplay, window, &classHint);
	XWMHints wmHints = {};
	wmHints.flags = InputHint | StateHint;
	wmHints.input = True;
	wmHints.initial_state = NormalState;
	XSetWMHints(fDisplay, window, &wmHints);
	char host[256] = {};
	if (gethostname(host, sizeof(host) - 1) == 0) {
		XChangeProperty(fDisplay, window, fAtoms.WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
			reinterpret_cast<unsigned char*>(host), int(std::strlen(host)));
	}
	long pid = getpid();
	XChangeProperty(fDisplay, window, fAtoms._NET_WM_PID, XA_CARDINAL, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(&pid), 1);
	Atom protocols[] = {fAtoms.WM_DELETE_WINDOW, fAtoms._NET_WM_PING};
	XSetWMProtocols(fDisplay, window, protocols, 2);
	// Files can be dropped on it (XDND, version 5).
	long dndVersion = 5;
	XChangeProperty(fDisplay, window, fAtoms.XdndAware, XA_ATOM, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(&dndVersion), 1);
	long type = long(native.overrideRedirect ? fAtoms._NET_WM_WINDOW_TYPE_POPUP_MENU
											 : fAtoms._NET_WM_WINDOW_TYPE_NORMAL);
	XChangeProperty(fDisplay, window, fAtoms._NET_WM_WINDOW_TYPE, XA_ATOM, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(&type), 1);
	if (!native.bordered)
		SetMotifHints(native, false);
	native.above = (IsFloating(native.feel) || IsModal(native.feel)) && !native.overrideRedirect;
	SetNetState(native);
	SetTitleOf(native);
	native.askedWidth = native.width;
	native.askedHeight = native.height;
	SetHints(native);
	if (fInputMethod != nullptr) {
		native.inputContext = XCreateIC(fInputMethod, XNInputStyle,
			XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window, XNFocusWindow, window,
			nullptr);
	}
	fNative[id] = std::move(native);
	FollowMonitor(id, fNative[id]);
}

void X11Backend::NativeDestroy(int32 id)
{
	{
		std::lock_guard<std::mutex> lock(fImageLock);
		auto it = fSurfaces.find(id);
		if (it != fSurfaces.end()) {
			for (auto* image : {&it->second.drawing, &it->second.image}) {
				if (*image != nullptr)
					fRetired.push_back(std::move(*image));
			}
			fSurfaces.erase(it);
		}
	}
	fImageChanged.notify_all();
	Queue([this, id] {
		auto it = fNative.find(id);
		if (it == fNative.end())
			return;
		if (it->second.inputContext != nullptr)
			XDestroyIC(it->second.inputContext);
		XDestroyWindow(fDisplay, it->second.window);
		if (fFocus == id)
			fFocus = -1;
		if (fDrag.target == it->second.window)
			fDrag = Drag();
		fNative.erase(it);
		for (auto& [otherId, other] : fNative) {
			if (other.parent == id)
				other.parent = -1;
		}
	});
}

void X11Backend::NativeSetVisible(int32 id, const Record& record)
{
	bool visible = record.visible;
	Queue([this, id, visible] {
		auto it = fNative.find(id);
		if (it == fNative.end())
			return;
		if (visible)
			Show(id, it->second);
		else
			Hide(id, it->second);
	});
}

void X11Backend::Show(int32 id, Native& native)
{
	ApplyPending(id, native);
	if (!native.everShown && native.bordered && !native.overrideRedirect) {
		// Placed with the frame it is going to get, the window shows where
		// it belongs at once instead of jumping there.
		X11Desktop desktop(fDisplay, native.window);
		desktop.RequestExtents();
		desktop.MoveContentTo(int(native.frame.left), int(native.frame.top));
	}
	native.shown = true;
	native.everShown = true;
	{
		// The window's image is made and shared with the X server now,
		// while the window draws its first picture, which then goes up
		// without waiting for that.
		std::lock_guard<std::mutex> lock(fImageLock);
		auto surface = fSurfaces.find(id);
		if (surface != fSurfaces.end() && fShm) {
			std::unique_ptr<Image>& drawing = surface->second.drawing;
			if (drawing == nullptr)
				drawing = MakeImage(native.width, native.height);
			if (drawing != nullptr)
				PrepareImage(*drawing);
		}
	}
	// Without a window manager nothing would give it the keyboard: it takes
	// it once the X server has it on the screen.
	native.wantsFocus = true;
	XMapRaised(fDisplay, native.window);
	StartSettling(native);
}

void X11Backend::Hide(int32 id, Native& native)
{
	native.shown = false;
	native.wantsFocus = false;
	native.settling = false;
	// Withdrawn, so that a window manager forgets it too.
	XWithdrawWindow(fDisplay, native.window, fScreen);
	// Without a window manager the keyboard would go nowhere once a menu or
	// an alert goes: hand it to the front window.
	if (fFocus == id) {
		auto front = fNative.find(FrontWindow());
		if (front != fNative.end() && front->first != id && front->second.mapped)
			XSetInputFocus(fDisplay, front->second.window, RevertToParent, CurrentTime);
	}
}

void X11Backend::NativeSetFrame(int32 id, const Record& record)
{
	BRect frame = record.params.frame;
	Queue([this, id, frame] {
		auto it = fNative.find(id);
		if (it == fNative.end() || it->second.frame == frame)
			return;
		it->second.frame = frame;
		it->second.dirty = true;
	});
}

void X11Backend::NativeSetTitle(int32 id, const Record& record)
{
	std::string title = record.params.title;
	Queue([this, id, title] {
		auto it = fNative.find(id);
		if (it == fNative.end())
			return;
		it->second.title = title;
		SetTitleOf(it->second);
	});
}

void X11Backend::SetTitleOf(Native& native)
{
	std::string title = NativeTitle(native.title);
	XChangeProperty(fDisplay, native.window, fAtoms._NET_WM_NAME, fAtoms.UTF8_STRING, 8,
		PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
	// WM_NAME for older window managers and tools: Latin-1 where it can
	// be, UTF-8 (which most of them read too) otherwise.
	std::string latin1;
	bool isLatin1 = ToLatin1(title, &latin1);
	const std::string& name = isLatin1 ? latin1 : title;
	XChangeProperty(fDisplay, native.window, XA_WM_NAME, isLatin1 ? XA_STRING : fAtoms.UTF8_STRING,
		8, PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()), int(name.size()));
}

void X11Backend::NativeSetStyle(int32 id, const Record& record)
{
	window_look look = record.params.look;
	window_feel feel = record.params.feel;
	uint32 flags = record.params.flags;
	Queue([this, id, look, feel, flags] {
		auto it = fNative.find(id);
		if (it == fNative.end())
			return;
		it->second.look = look;
		it->second.feel = feel;
		it->second.flags = flags;
		it->second.dirty = true;
	});
}

void X11Backend::NativeSetParent(int32 id, int32 parent)
{
	Queue([this, id, parent] {
		auto it = fNative.find(id);
		if (it == fNative.end())
			return;
		auto opener = fNative.find(parent);
		if (opener == fNative.end() || opener->first == id) {
			it->second.parent = -1;
			return;
		}
		it->second.parent = parent;
		// The window manager keeps the window over its opener; it reads the
		// hint when the window is mapped.
		if (!it->second.overrideRedirect)
			XSetTransientForHint(fDisplay, it->second.window, opener->second.window);
	});
}

void X11Backend::NativeSetSizeLimits(
	int32 id, float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	Queue([=, this] {
		auto it = fNative.find(id);
		if (it == fNative.end())
			return;
		auto pixels = [](float v) { return std::clamp(int(v) + 1, 1, 16384); };
		it->second.minWidth = pixels(minWidth);
		it->second.maxWidth = pixels(maxWidth);
		it->second.minHeight = pixels(minHeight);
		it->second.maxHeight = pixels(maxHeight);
		SetHints(it->second);
	});
}

void X11Backend::NativeActivate(int32 id)
{
	Queue([this, id] {
		auto it = fNative.find(id);
		if (it != fNative.end())
			RaiseAndActivate(it->second);
	});
}

void X11Backend::RaiseAndActivate(Native& native)
{
	XRaiseWindow(fDisplay, native.window);
	if (!native.mapped || native.overrideRedirect)
		return;
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = native.window;
	event.xclient.message_type = fAtoms._NET_ACTIVE_WINDOW;
	event.xclient.format = 32;
	event.xclient.data.l[0] = 1;  // a normal application
	event.xclient.data.l[1] = CurrentTime;
	XSendEvent(fDisplay, fRoot, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// #pragma mark - What the window manager is told

void X11Backend::SetHints(Native& native)
{
	XSizeHints* hints = XAllocSizeHints();
	if (hints == nullptr)
		return;
	// The program's own position: window managers place a window where it
	// asks only when told so.
	hints->flags = USPosition | PPosition;
	hints->x = int(native.frame.left);
	hints->y = int(native.frame.top);
	if (!native.fullScreen) {
		hints->flags |= PMinSize | PMaxSize;
		if ((native.flags & B_NOT_RESIZABLE) != 0) {
			hints->min_width = hints->max_width = native.askedWidth;
			hints->min_height = hints->max_height = native.askedHeight;
		} else {
			hints->min_width = native.minWidth;
			hints->max_width = native.maxWidth;
			hints->min_height = native.minHeight;
			hints->max_height = native.maxHeight;
		}
	}
	XSetWMNormalHints(fDisplay, native.window, hints);
	XFree(hints);
}

void X11Backend::SetMotifHints(Native& native, bool decorated)
{
	// flags, functions, decorations, input mode, status: the functions and
	// the decorations are given, all of the one and all or none of the
	// other.
	long hints[5] = {(1L << 0) | (1L << 1), 1, decorated ? 1 : 0, 0, 0};
	XChangeProperty(fDisplay, native.window, fAtoms._MOTIF_WM_HINTS, fAtoms._MOTIF_WM_HINTS, 32,
		PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
}

void X11Backend::SetNetState(Native& native)
{
	// Before the window is mapped the window manager reads the property;
	// after, it takes messages (SendNetState).
	long atoms[5];
	int count = 0;
	if (native.above)
		atoms[count++] = long(fAtoms._NET_WM_STATE_ABOVE);
	if (native.fullScreen)
		atoms[count++] = long(fAtoms._NET_WM_STATE_FULLSCREEN);
	bool skipTaskbar = IsMenu(native.look, native.feel) || IsFloating(native.feel)
		|| IsModal(native.feel);
	if (skipTaskbar) {
		atoms[count++] = long(fAtoms._NET_WM_STATE_SKIP_TASKBAR);
		atoms[count++] = long(fAtoms._NET_WM_STATE_SKIP_PAGER);
	}
	if (count == 0) {
		XDeleteProperty(fDisplay, native.window, fAtoms._NET_WM_STATE);
		return;
	}
	XChangeProperty(fDisplay, native.window, fAtoms._NET_WM_STATE, XA_ATOM, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(atoms), count);
}

void X11Backend::SendNetState(Native& native, bool add, unsigned long state)
{
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = native.window;
	event.xclient.message_type = fAtoms._NET_WM_STATE;
	event.xclient.format = 32;
	event.xclient.data.l[0] = add ? 1 : 0;  // _NET_WM_STATE_ADD, _REMOVE
	event.xclient.data.l[1] = long(state);
	event.xclient.data.l[3] = 1;  // a normal application
	XSendEvent(fDisplay, fRoot, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// #pragma mark - Placing

bool X11Backend::CoversScreen(const Native& native)
{
	if (native.look != B_NO_BORDER_WINDOW_LOOK || IsMenu(native.look, native.feel))
		return false;
	bool onScreen = false;
	for (const Monitor& monitor : fMonitors) {
		if (native.frame == monitor.frame)
			onScreen = true;
	}
	if (!onScreen)
		return false;
	// Without a window manager a borderless window as large as the screen
	// is full screen already, and nothing would carry out the request.
	return X11Desktop(fDisplay, native.window).WindowManagerSupports("_NET_WM_STATE_FULLSCREEN");
}

void X11Backend::ApplyPending()
{
	for (auto& [id, native] : fNative) {
		if (native.dirty)
			ApplyPending(id, native);
	}
}

void X11Backend::ApplyPending(int32 id, Native& native)
{
	native.dirty = false;
	bool cover = CoversScreen(native);
	if (cover != native.fullScreen) {
		// A borderless window over a whole screen is the window manager's
		// own full screen, which it keeps above panels and docks; leaving
		// it gives the window its frame again below.
		native.fullScreen = cover;
		native.unframed = !cover && native.bordered;
		SetHints(native);
		if (native.shown)
			SendNetState(native, cover, fAtoms._NET_WM_STATE_FULLSCREEN);
		else
			SetNetState(native);
	}
	if (!native.fullScreen) {
		bool bordered = native.look != B_NO_BORDER_WINDOW_LOOK;
		if (bordered != native.bordered) {
			SetMotifHints(native, bordered);
			native.bordered = bordered;
		}
		Place(native);
	}
	bool above = (IsFloating(native.feel) || IsModal(native.feel)) && !native.overrideRedirect;
	if (above != native.above) {
		native.above = above;
		if (native.shown)
			SendNetState(native, above, fAtoms._NET_WM_STATE_ABOVE);
		else
			SetNetState(native);
	}
	if (native.shown)
		StartSettling(native);
	// Moved by the program, perhaps onto another monitor.
	FollowMonitor(id, native);
}

void X11Backend::Place(Native& native)
{
	int32 width = PixelWidth(native.frame);
	int32 height = PixelHeight(native.frame);
	bool resize = width != native.askedWidth || height != native.askedHeight
		|| width != native.width || height != native.height;
	native.askedWidth = width;
	native.askedHeight = height;
	// A window that may not be resized is held to its size by its hints,
	// which have to follow first; the position in them follows too.
	SetHints(native);
	if (resize) {
		XResizeWindow(fDisplay, native.window, unsigned(width), unsigned(height));
		native.width = width;
		native.height = height;
	}
	X11Desktop desktop(fDisplay, native.window);
	if (native.unframed) {
		// Back from full screen, the window manager puts the frame where it
		// was before, and draws it again in its own time: a move made with
		// the frame it has not drawn yet would land the content off by the
		// frame. The settling looks again.
		FrameExtents extents = desktop.Extents();
		if (extents.published && extents.IsEmpty())
			return;
		native.unframed = false;
	}
	desktop.MoveContentTo(int(native.frame.left), int(native.frame.top));
}

void X11Backend::StartSettling(Native& native)
{
	native.settling = true;
	native.corrections = 0;
	native.correctAt = system_time() + kCorrectAfter;
	native.settleBy = system_time() + kSettleTime;
}

void X11Backend::GetGeometry(const Native& native, int* x, int* y, int* width, int* height)
{
	if (X11Desktop(fDisplay, native.window).GetContent(x, y, width, height))
		return;
	*x = int(native.frame.left);
	*y = int(native.frame.top);
	*width = native.width;
	*height = native.height;
}

bool X11Backend::IsWhereAsked(const Native& native)
{
	int x = 0;
	int y = 0;
	int width = 0;
	int height = 0;
	// A window manager maps it once its frame is made: until then the
	// answer is still to come.
	if (!native.mapped)
		return false;
	GetGeometry(native, &x, &y, &width, &height);
	if (native.fullScreen) {
		BRect bounds = fMonitors[size_t(MonitorAt(BPoint(x + width / 2, y + height / 2)))].frame;
		return x == int(bounds.left) && y == int(bounds.top) && width == PixelWidth(bounds)
			&& height == PixelHeight(bounds);
	}
	if (width != PixelWidth(native.frame) || height != PixelHeight(native.frame)
		|| x != int(native.frame.left) || y != int(native.frame.top))
		return false;
	// In place, but perhaps only until the window manager has drawn the
	// frame of a new look around it, which shifts the content.
	FrameExtents extents = X11Desktop(fDisplay, native.window).Extents();
	return !extents.published || extents.IsEmpty() != native.bordered;
}

bool X11Backend::IsFrameShift(const Native& native)
{
	if (!native.frameKnown)
		return false;
	X11Desktop desktop(fDisplay, native.window);
	int x = 0;
	int y = 0;
	int width = 0;
	int height = 0;
	if (!desktop.GetContent(&x, &y, &width, &height))
		return false;
	FrameExtents extents = desktop.Extents();
	return x - extents.left == native.frameX && y - extents.top == native.frameY
		&& (x != int(native.frame.left) || y != int(native.frame.top));
}

void X11Backend::NoteFrame(Native& native)
{
	X11Desktop desktop(fDisplay, native.window);
	int x = 0;
	int y = 0;
	int width = 0;
	int height = 0;
	native.frameKnown = desktop.GetContent(&x, &y, &width, &height);
	if (!native.frameKnown)
		return;
	FrameExtents extents = desktop.Extents();
	native.frameX = x - extents.left;
	native.frameY = y - extents.top;
}

bool X11Backend::Settle()
{
	bool waiting = false;
	bigtime_t now = system_time();
	for (auto& [id, native] : fNative) {
		if (!native.settling)
			continue;
		if (IsWhereAsked(native)) {
			native.settling = false;
			native.unframed = false;
			NoteFrame(native);
			continue;
		}
		if (now >= native.settleBy) {
			native.unframed = false;
			// The desktop will not have it: what it made of the window
			// is the window's frame now.
			native.settling = false;
			ReportGeometry(id, native);
			NoteFrame(native);
			continue;
		}
		if (now >= native.correctAt && native.corrections < kCorrections) {
			// Not where asked for a while: mostly shifted by a frame that
			// the window manager drew after the request, which a new
			// request takes in; or a full screen it has not granted.
			native.corrections++;
			native.correctAt = now + kCorrectAfter;
			if (native.fullScreen)
				X11Desktop(fDisplay, native.window).AskFullScreen();
			else
				Place(native);
		}
		waiting = true;
	}
	return waiting;
}

void X11Backend::ReportGeometry(int32 id, Native& native)
{
	if (native.fullScreen)
		return;
	int x = 0;
	int y = 0;
	int width = 0;
	int height = 0;
	GetGeometry(native, &x, &y, &width, &height);
	if (width != PixelWidth(native.frame) || height != PixelHeight(native.frame)) {
		native.frame.right = native.frame.left + width - 1;
		native.frame.bottom = native.frame.top + height - 1;
		native.askedWidth = width;
		native.askedHeight = height;
		BMessage message(B_WINDOW_RESIZED);
		message.AddInt64("when", system_time());
		message.AddFloat("width", float(width - 1));
		message.AddFloat("height", float(height - 1));
		Deliver(id, &message, false);
	}
	if (x != int(native.frame.left) || y != int(native.frame.top)) {
		native.frame.OffsetTo(x, y);
		BMessage message(B_WINDOW_MOVED);
		message.AddInt64("when", system_time());
		message.AddPoint("where", BPoint(x, y));
		Deliver(id, &message, false);
	}
	FollowMonitor(id, native);
}

void X11Backend::HandleConfigure(int32 id, Native& native, XEvent& event)
{
	native.width = event.xconfigure.width;
	native.height = event.xconfigure.height;
	// Until the X server shows it, a window is where we put it: nobody
	// else moves it, and a window manager that takes it on builds its
	// frame around it in steps that are no news.
	if (native.settling || !native.mapped)
		return;
	if (IsFrameShift(native)) {
		// The frame stayed where it was and the content moved inside it:
		// the window manager drew new decorations late. That is no move of
		// the user's; the content goes back.
		Place(native);
		StartSettling(native);
		return;
	}
	ReportGeometry(id, native);
	NoteFrame(native);
}

void X11Backend::HandleMap(int32 id, Native& native, bool mapped)
{
	native.mapped = mapped;
	if (mapped && native.wantsFocus) {
		native.wantsFocus = false;
		XSetInputFocus(fDisplay, native.window, RevertToParent, CurrentTime);
		RaiseAndActivate(native);
	}
	{
		std::lock_guard<std::mutex> lock(fImageLock);
		auto surface = fSurfaces.find(id);
		if (surface != fSurfaces.end()) {
			surface->second.mapped = mapped;
			// On the screen now: its pixels go up in full.
			if (mapped)
				PutWhole(id, native, surface->second);
		}
	}
	// A window drawing while it was not mapped waited for nothing.
	fImageChanged.notify_all();
}

void X11Backend::HandleClientMessage(int32 id, Native& native, XEvent& event)
{
	const XClientMessageEvent& message = event.xclient;
	if (message.format != 32)
		return;
	Atom protocol = Atom(message.data.l[0]);
	if (protocol == fAtoms.WM_DELETE_WINDOW) {
		BMessage quit(B_QUIT_REQUESTED);
		Deliver(id, &quit, true);
	} else if (protocol == fAtoms._NET_WM_PING) {
		// The window manager asks whether we still answer.
		XEvent reply = event;
		reply.xclient.window = fRoot;
		XSendEvent(fDisplay, fRoot, False, SubstructureRedirectMask | SubstructureNotifyMask,
			&reply);
	}
	(void)native;
}

}
