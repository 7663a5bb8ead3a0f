// The native windows of the SDL backend: making, placing, styling and
// showing them on the server thread, and what the desktop does to them.

#include "SdlBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include <AppDefs.h>
#include <Message.h>
#include <OS.h>

namespace lumo {

static bool IsFloating(window_feel feel)
{
	return feel == B_FLOATING_APP_WINDOW_FEEL || feel == B_FLOATING_ALL_WINDOW_FEEL
		|| feel == B_FLOATING_SUBSET_WINDOW_FEEL;
}

static bool IsModal(window_feel feel)
{
	return feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL
		|| feel == B_MODAL_SUBSET_WINDOW_FEEL;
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
		// asks and never managed by the desktop.
		if (borderless && IsFloating(params.feel))
			flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
		else if (IsFloating(params.feel) || IsModal(params.feel))
			flags |= SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
		Native native;
		native.requestedX = int32(params.frame.left);
		native.requestedY = int32(params.frame.top);
		native.requestedWidth = params.frame.IntegerWidth() + 1;
		native.requestedHeight = params.frame.IntegerHeight() + 1;
		native.window = SDL_CreateWindow(params.title.c_str(), native.requestedX, native.requestedY,
			std::max(1, native.requestedWidth), std::max(1, native.requestedHeight), flags);
		if (native.window == nullptr) {
			std::fprintf(stderr, "lumoview: cannot make a window: %s\n", SDL_GetError());
			return;
		}
		native.sdlId = SDL_GetWindowID(native.window);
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
	});
}

void SdlBackend::NativeSetVisible(int32 id, const Record& record)
{
	bool visible = record.visible;
	Queue([this, id, visible] {
		auto it = fNative.find(id);
		if (it == fNative.end())
			return;
		if (visible) {
			SDL_ShowWindow(it->second.window);
			SDL_RaiseWindow(it->second.window);
			// Without a window manager nothing would give it the keyboard.
			SDL_SetWindowInputFocus(it->second.window);
			std::lock_guard<std::mutex> lock(fStagingLock);
			auto staging = fStaging.find(id);
			if (staging != fStaging.end())
				Upload(id, it->second, staging->second, true);
		} else {
			bool hadKeyboard = SDL_GetKeyboardFocus() == it->second.window;
			SDL_HideWindow(it->second.window);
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
		if (it == fNative.end())
			return;
		Native& native = it->second;
		int32 w = frame.IntegerWidth() + 1;
		int32 h = frame.IntegerHeight() + 1;
		if (w != native.requestedWidth || h != native.requestedHeight) {
			native.requestedWidth = w;
			native.requestedHeight = h;
			SDL_SetWindowSize(native.window, w, h);
		}
		int32 x = int32(frame.left);
		int32 y = int32(frame.top);
		if (x != native.requestedX || y != native.requestedY) {
			native.requestedX = x;
			native.requestedY = y;
			SDL_SetWindowPosition(native.window, x, y);
		}
	});
}

void SdlBackend::NativeSetTitle(int32 id, const Record& record)
{
	std::string title = record.params.title;
	Queue([this, id, title] {
		auto it = fNative.find(id);
		if (it != fNative.end())
			SDL_SetWindowTitle(it->second.window, title.c_str());
	});
}

void SdlBackend::ApplyStyle(Native& native, const Record& record)
{
	SDL_SetWindowBordered(
		native.window, record.params.look == B_NO_BORDER_WINDOW_LOOK ? SDL_FALSE : SDL_TRUE);
	SDL_SetWindowResizable(
		native.window, (record.params.flags & B_NOT_RESIZABLE) != 0 ? SDL_FALSE : SDL_TRUE);
	bool above = IsFloating(record.params.feel) || IsModal(record.params.feel);
	SDL_SetWindowAlwaysOnTop(native.window, above ? SDL_TRUE : SDL_FALSE);
}

void SdlBackend::NativeSetStyle(int32 id, const Record& record)
{
	Record copy = record;
	Queue([this, id, copy] {
		auto it = fNative.find(id);
		if (it != fNative.end())
			ApplyStyle(it->second, copy);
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
		case SDL_WINDOWEVENT_SIZE_CHANGED: {
			int32 w = event.window.data1;
			int32 h = event.window.data2;
			// The echo of a size the window asked for itself is no news.
			if (w == native.requestedWidth && h == native.requestedHeight)
				break;
			native.requestedWidth = w;
			native.requestedHeight = h;
			BMessage message(B_WINDOW_RESIZED);
			message.AddInt64("when", system_time());
			message.AddFloat("width", float(w - 1));
			message.AddFloat("height", float(h - 1));
			Deliver(id, &message, false);
			break;
		}
		case SDL_WINDOWEVENT_MOVED: {
			int32 x = event.window.data1;
			int32 y = event.window.data2;
			if (x == native.requestedX && y == native.requestedY)
				break;
			native.requestedX = x;
			native.requestedY = y;
			BMessage message(B_WINDOW_MOVED);
			message.AddInt64("when", system_time());
			message.AddPoint("where", BPoint(x, y));
			Deliver(id, &message, false);
			break;
		}
		case SDL_WINDOWEVENT_EXPOSED: {
			std::lock_guard<std::mutex> lock(fStagingLock);
			auto staging = fStaging.find(id);
			if (staging != fStaging.end())
				Upload(id, native, staging->second, true);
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
