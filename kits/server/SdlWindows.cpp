// The native windows of the SDL backend: making, placing, styling and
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

#include "SdlBackend.h"

#include "SdlLibrary.h"
#include <errno.h>

#include <algorithm>
#include <cstdio>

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

// The window's X11 side, for what SDL does not say about its place.
X11Desktop DesktopOf(SDL_Window* window)
{
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE
		&& info.subsystem == SDL_SYSWM_X11)
		return X11Desktop(info.info.x11.display, info.info.x11.window);
	return X11Desktop(nullptr, 0);
}

// The title the window manager shows: an untitled window goes by the
// application's name, as the desktop's task lists know it.
std::string NativeTitle(const std::string& title)
{
	if (!title.empty())
		return title;
	return program_invocation_short_name;
}

}

void SdlBackend::NativeCreate(int32 id, const Record& record)
{
	WindowParams params = record.params;
	{
		std::lock_guard<std::mutex> lock(fStagingLock);
		fStaging[id] = Staging();
	}
	Queue([this, id, params] {
		Uint32 flags = SDL_WINDOW_HIDDEN;
		if ((params.flags & B_NOT_RESIZABLE) == 0)
			flags |= SDL_WINDOW_RESIZABLE;
		bool borderless = params.look == B_NO_BORDER_WINDOW_LOOK;
		if (borderless)
			flags |= SDL_WINDOW_BORDERLESS;
		// A borderless floating window is a menu: placed exactly where it
		// asks and never managed by the desktop. SDL's Wayland popups crash
		// when shown; there a menu is a borderless window over its opener,
		// which the compositor places.
		if (IsMenu(params.look, params.feel))
			flags |= SDL_WINDOW_SKIP_TASKBAR | (fWayland ? 0 : SDL_WINDOW_POPUP_MENU);
		else if (IsFloating(params.feel) || IsModal(params.feel))
			flags |= SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
		Native native;
		native.frame = params.frame;
		native.look = params.look;
		native.feel = params.feel;
		native.flags = params.flags;
		native.bordered = !borderless;
		native.window = SDL_CreateWindow(NativeTitle(params.title).c_str(),
			int32(params.frame.left), int32(params.frame.top), PixelWidth(params.frame),
			PixelHeight(params.frame), flags);
		if (native.window == nullptr) {
			std::fprintf(stderr, "lumoview: cannot make a window: %s\n", SDL_GetError());
			return;
		}
		native.sdlId = SDL_GetWindowID(native.window);
		WatchMonitorProfiles(native.window);
		fNative[id] = std::move(native);
	});
}

void SdlBackend::NativeDestroy(int32 id)
{
	{
		std::lock_guard<std::mutex> lock(fStagingLock);
		fStaging.erase(id);
	}
	fUploaded.notify_all();
	Queue([this, id] {
		auto it = fNative.find(id);
		if (it == fNative.end())
			return;
		SDL_DestroyWindow(it->second.window);
		fNative.erase(it);
		for (auto& [otherId, other] : fNative) {
			if (other.parent == id)
				other.parent = -1;
		}
	});
}

void SdlBackend::NativeSetVisible(int32 id, const Record& record)
{
	bool visible = record.visible;
	Queue([this, id, visible] {
		auto it = fNative.find(id);
		if (it == fNative.end())
			return;
		Native& native = it->second;
		if (visible) {
			ApplyPending(id, native);
			if (!native.shown && !fWayland && native.bordered) {
				// Placed with the frame it is going to get, the window
				// shows where it belongs at once instead of jumping there.
				X11Desktop desktop = DesktopOf(native.window);
				if (desktop.IsX11()) {
					desktop.RequestExtents();
					desktop.MoveContentTo(int(native.frame.left), int(native.frame.top));
				}
			}
			native.shown = true;
			SDL_ShowWindow(native.window);
			auto opener = fNative.find(native.parent);
			if (fWayland && opener != fNative.end())
				SDL_SetWindowModalFor(native.window, opener->second.window);
			SDL_RaiseWindow(native.window);
			// Without a window manager nothing would give it the keyboard.
			SDL_SetWindowInputFocus(native.window);
			StartSettling(native);
			std::lock_guard<std::mutex> lock(fStagingLock);
			auto staging = fStaging.find(id);
			if (staging != fStaging.end())
				Upload(id, native, staging->second, true);
		} else {
			bool hadKeyboard = SDL_GetKeyboardFocus() == native.window;
			SDL_HideWindow(native.window);
			native.settling = false;
			// Without a window manager the keyboard would go nowhere once
			// a menu or an alert goes: hand it to the front window.
			if (hadKeyboard) {
				auto front = fNative.find(FrontWindow());
				if (front != fNative.end() && front->first != id)
					SDL_SetWindowInputFocus(front->second.window);
			}
		}
	});
}

void SdlBackend::NativeSetFrame(int32 id, const Record& record)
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

void SdlBackend::NativeSetTitle(int32 id, const Record& record)
{
	std::string title = record.params.title;
	Queue([this, id, title] {
		auto it = fNative.find(id);
		if (it != fNative.end())
			SDL_SetWindowTitle(it->second.window, NativeTitle(title).c_str());
	});
}

void SdlBackend::NativeSetStyle(int32 id, const Record& record)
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

void SdlBackend::NativeSetParent(int32 id, int32 parent)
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
		// The window manager keeps the window over its opener (the
		// transient-for hint on X11, read when the window is mapped). A
		// Wayland window has no toplevel to name a parent for until shown.
		if (!fWayland && !IsMenu(it->second.look, it->second.feel))
			SDL_SetWindowModalFor(it->second.window, opener->second.window);
	});
}

void SdlBackend::NativeSetSizeLimits(
	int32 id, float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	Queue([=, this] {
		auto it = fNative.find(id);
		if (it == fNative.end())
			return;
		auto pixels = [](float v) { return std::clamp(int(v) + 1, 1, 16384); };
		SDL_SetWindowMinimumSize(it->second.window, pixels(minWidth), pixels(minHeight));
		SDL_SetWindowMaximumSize(it->second.window, pixels(maxWidth), pixels(maxHeight));
	});
}

void SdlBackend::NativeActivate(int32 id)
{
	Queue([this, id] {
		auto it = fNative.find(id);
		if (it != fNative.end())
			SDL_RaiseWindow(it->second.window);
	});
}

// #pragma mark - Placing

bool SdlBackend::CoversScreen(const Native& native)
{
	if (native.look != B_NO_BORDER_WINDOW_LOOK || IsMenu(native.look, native.feel))
		return false;
	bool onScreen = false;
	for (int i = 0; i < SDL_GetNumVideoDisplays(); i++) {
		SDL_Rect bounds;
		if (SDL_GetDisplayBounds(i, &bounds) == 0
			&& native.frame
				== BRect(bounds.x, bounds.y, bounds.x + bounds.w - 1, bounds.y + bounds.h - 1))
			onScreen = true;
	}
	if (!onScreen)
		return false;
	// Without a window manager a borderless window as large as the screen
	// is full screen already, and nothing would carry out the request.
	return fWayland || DesktopOf(native.window).WindowManagerSupports("_NET_WM_STATE_FULLSCREEN");
}

void SdlBackend::ApplyPending()
{
	for (auto& [id, native] : fNative) {
		if (native.dirty)
			ApplyPending(id, native);
	}
}

void SdlBackend::ApplyPending(int32 id, Native& native)
{
	(void)id;
	native.dirty = false;
	bool cover = CoversScreen(native);
	if (cover != native.fullScreen) {
		// A borderless window over a whole screen is the window manager's
		// own full screen, which it keeps above panels and docks; leaving
		// it gives the window its frame again below.
		SDL_SetWindowFullscreen(native.window, cover ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
		native.fullScreen = cover;
	}
	if (!native.fullScreen) {
		bool bordered = native.look != B_NO_BORDER_WINDOW_LOOK;
		if (bordered != native.bordered) {
			SDL_SetWindowBordered(native.window, bordered ? SDL_TRUE : SDL_FALSE);
			native.bordered = bordered;
		}
		SDL_SetWindowResizable(
			native.window, (native.flags & B_NOT_RESIZABLE) != 0 ? SDL_FALSE : SDL_TRUE);
		Place(native);
	}
	bool above = IsFloating(native.feel) || IsModal(native.feel);
	SDL_SetWindowAlwaysOnTop(native.window, above ? SDL_TRUE : SDL_FALSE);
	if (native.shown)
		StartSettling(native);
}

void SdlBackend::Place(Native& native)
{
	int width = 0;
	int height = 0;
	SDL_GetWindowSize(native.window, &width, &height);
	if (width != PixelWidth(native.frame) || height != PixelHeight(native.frame))
		SDL_SetWindowSize(native.window, PixelWidth(native.frame), PixelHeight(native.frame));
	// A compositor places windows itself: a position is no request there,
	// but SDL keeps it as the window's own idea of where it is.
	if (fWayland) {
		SDL_SetWindowPosition(native.window, int(native.frame.left), int(native.frame.top));
		return;
	}
	X11Desktop desktop = DesktopOf(native.window);
	if (desktop.IsX11())
		desktop.MoveContentTo(int(native.frame.left), int(native.frame.top));
	else
		SDL_SetWindowPosition(native.window, int(native.frame.left), int(native.frame.top));
}

void SdlBackend::StartSettling(Native& native)
{
	// A compositor answers with sizes only, and those are always news.
	if (fWayland)
		return;
	native.settling = true;
	native.corrections = 0;
	native.correctAt = system_time() + kCorrectAfter;
	native.settleBy = system_time() + kSettleTime;
}

void SdlBackend::GetGeometry(const Native& native, int* x, int* y, int* width, int* height)
{
	if (!fWayland && DesktopOf(native.window).GetContent(x, y, width, height))
		return;
	SDL_GetWindowPosition(native.window, x, y);
	SDL_GetWindowSize(native.window, width, height);
}

bool SdlBackend::IsWhereAsked(const Native& native)
{
	int x = 0;
	int y = 0;
	int width = 0;
	int height = 0;
	GetGeometry(native, &x, &y, &width, &height);
	if (native.fullScreen) {
		SDL_Rect bounds;
		int display = SDL_GetWindowDisplayIndex(native.window);
		return display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0 && x == bounds.x
			&& y == bounds.y && width == bounds.w && height == bounds.h;
	}
	if (width != PixelWidth(native.frame) || height != PixelHeight(native.frame)
		|| x != int(native.frame.left) || y != int(native.frame.top))
		return false;
	if (fWayland)
		return true;
	// In place, but perhaps only until the window manager has drawn the
	// frame of a new look around it, which shifts the content.
	FrameExtents extents = DesktopOf(native.window).Extents();
	return !extents.published || extents.IsEmpty() != native.bordered;
}

bool SdlBackend::IsFrameShift(const Native& native)
{
	if (fWayland || !native.frameKnown)
		return false;
	X11Desktop desktop = DesktopOf(native.window);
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

void SdlBackend::NoteFrame(Native& native)
{
	X11Desktop desktop = DesktopOf(native.window);
	int x = 0;
	int y = 0;
	int width = 0;
	int height = 0;
	native.frameKnown = !fWayland && desktop.GetContent(&x, &y, &width, &height);
	if (!native.frameKnown)
		return;
	FrameExtents extents = desktop.Extents();
	native.frameX = x - extents.left;
	native.frameY = y - extents.top;
}

bool SdlBackend::Settle()
{
	bool waiting = false;
	bigtime_t now = system_time();
	for (auto& [id, native] : fNative) {
		if (!native.settling)
			continue;
		if (IsWhereAsked(native)) {
			native.settling = false;
			NoteFrame(native);
			continue;
		}
		if (now >= native.settleBy) {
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
				DesktopOf(native.window).AskFullScreen();
			else
				Place(native);
		}
		waiting = true;
	}
	return waiting;
}

void SdlBackend::ReportGeometry(int32 id, Native& native)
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
		BMessage message(B_WINDOW_RESIZED);
		message.AddInt64("when", system_time());
		message.AddFloat("width", float(width - 1));
		message.AddFloat("height", float(height - 1));
		Deliver(id, &message, false);
	}
	// Where a compositor put a window is not known to it.
	if (!fWayland && (x != int(native.frame.left) || y != int(native.frame.top))) {
		native.frame.OffsetTo(x, y);
		BMessage message(B_WINDOW_MOVED);
		message.AddInt64("when", system_time());
		message.AddPoint("where", BPoint(x, y));
		Deliver(id, &message, false);
	}
}

void SdlBackend::HandleWindowEvent(const SDL_Event& event)
{
	int32 id = IdForSdl(event.window.windowID);
	auto it = fNative.find(id);
	if (it == fNative.end())
		return;
	Native& native = it->second;
	switch (event.window.event) {
		case SDL_WINDOWEVENT_CLOSE: {
			BMessage message(B_QUIT_REQUESTED);
			Deliver(id, &message, true);
			break;
		}
		case SDL_WINDOWEVENT_SIZE_CHANGED:
		case SDL_WINDOWEVENT_MOVED:
			if (native.settling)
				break;
			if (IsFrameShift(native)) {
				// The frame stayed where it was and the content moved
				// inside it: the window manager drew new decorations late.
				// That is no move of the user's; the content goes back.
				Place(native);
				StartSettling(native);
				break;
			}
			ReportGeometry(id, native);
			NoteFrame(native);
			break;
		case SDL_WINDOWEVENT_EXPOSED: {
			std::lock_guard<std::mutex> lock(fStagingLock);
			auto staging = fStaging.find(id);
			if (staging != fStaging.end())
				Upload(id, native, staging->second, true);
			break;
		}
		case SDL_WINDOWEVENT_DISPLAY_CHANGED: {
			std::lock_guard<std::mutex> lock(fStagingLock);
			UploadForMonitor(id, native);
			break;
		}
		case SDL_WINDOWEVENT_ENTER:
			if (SDL_GetKeyboardFocus() == nullptr)
				SDL_SetWindowInputFocus(native.window);
			break;
		case SDL_WINDOWEVENT_FOCUS_GAINED:
		case SDL_WINDOWEVENT_FOCUS_LOST: {
			BMessage message(B_WINDOW_ACTIVATED);
			message.AddBool("active", event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
			Deliver(id, &message, false);
			break;
		}
		default:
			break;
	}
}

}
