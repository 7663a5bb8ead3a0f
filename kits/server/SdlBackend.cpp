#include "SdlBackend.h"

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <AppDefs.h>
#include <Entry.h>
#include <Message.h>
#include <OS.h>

namespace lumo {

SdlBackend* SdlBackend::Start()
{
	auto* backend = new SdlBackend();
	// Opening the display takes about a tenth of a second; the program reads
	// its files, decodes its picture and loads its fonts meanwhile. Commands
	// and presents wait in their queues until the server is up, and what
	// must know the screen waits for it (ScreenFrame).
	std::string error;
	if (!backend->HasDisplay(&error))
		backend->Fail(error);
	backend->fThread = std::thread([backend] {
		std::string error;
		if (!backend->Init(&error))
			backend->Fail(error);
		{
			std::lock_guard<std::mutex> guard(backend->fStartLock);
			backend->fStarted.store(true);
		}
		backend->fStart.notify_all();
		// Whatever was queued before SDL was up is handled now.
		backend->Wake();
		backend->Run();
	});
	// The server runs for the life of the process.
	backend->fThread.detach();
	return backend;
}

void SdlBackend::Fail(const std::string& error)
{
	std::fprintf(stderr, "lumoview: cannot open a display: %s\n", error.c_str());
	std::fflush(stderr);
	// Other threads may be running; nothing of theirs is worth saving.
	_exit(1);
}

bool SdlBackend::HasDisplay(std::string* error)
{
	const char* display = std::getenv("DISPLAY");
	const char* wayland = std::getenv("WAYLAND_DISPLAY");
	if ((display == nullptr || display[0] == '\0') && (wayland == nullptr || wayland[0] == '\0')) {
		*error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
		return false;
	}
	return true;
}

SdlBackend::~SdlBackend() = default;

bool SdlBackend::Init(std::string* error)
{
	SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
	SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
	SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
	SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
	SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
	SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
	if (SDL_Init(SDL_INIT_VIDEO) != 0) {
		*error = SDL_GetError();
		return false;
	}
	fWakeEvent = SDL_RegisterEvents(1);
	SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
	SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
	SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
	SDL_StartTextInput();
	SDL_Rect bounds;
	if (SDL_GetDisplayBounds(0, &bounds) == 0)
		fScreenFrame = BRect(bounds.x, bounds.y, bounds.x + bounds.w - 1, bounds.y + bounds.h - 1);
	else
		fScreenFrame = BRect(0, 0, 1023, 767);
	return true;
}

void SdlBackend::Queue(std::function<void()> command)
{
	{
		std::lock_guard<std::mutex> lock(fQueueLock);
		fCommands.push_back(std::move(command));
	}
	Wake();
}

void SdlBackend::Wake()
{
	// Before SDL is up there is no event queue; the server looks at its
	// commands once it is.
	if (!fStarted.load())
		return;
	SDL_Event event;
	SDL_zero(event);
	event.type = fWakeEvent;
	SDL_PushEvent(&event);
}

void SdlBackend::Run()
{
	while (true) {
		SDL_Event event;
		if (SDL_WaitEventTimeout(&event, 250)) {
			Handle(event);
			while (SDL_PollEvent(&event))
				Handle(event);
		}
		std::deque<std::function<void()>> commands;
		{
			std::lock_guard<std::mutex> lock(fQueueLock);
			commands.swap(fCommands);
		}
		for (auto& command : commands)
			command();
		Upload();
	}
}

int32 SdlBackend::IdForSdl(uint32 sdlId)
{
	for (auto& [id, native] : fNative) {
		if (native.sdlId == sdlId)
			return id;
	}
	// Keys that SDL could not place (no window has its keyboard focus) go
	// to the front window, as a desktop with focus under the pointer would.
	return sdlId == 0 ? FrontWindow() : -1;
}

// #pragma mark - Windows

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

// #pragma mark - Pixels

void SdlBackend::Present(int32 id, const PixelBuffer& buffer, const Region& damage)
{
	{
		std::lock_guard<std::mutex> lock(fStagingLock);
		auto it = fStaging.find(id);
		if (it == fStaging.end())
			return;
		Staging& staging = it->second;
		if (staging.width != buffer.width || staging.height != buffer.height) {
			staging.pixels.assign(size_t(buffer.width) * buffer.height * 4, 0);
			staging.width = buffer.width;
			staging.height = buffer.height;
			staging.damage = Region(IntRect{0, 0, buffer.width - 1, buffer.height - 1});
			for (int32 y = 0; y < buffer.height; y++) {
				std::memcpy(&staging.pixels[size_t(y) * buffer.width * 4],
					buffer.bits + size_t(y) * buffer.bytesPerRow, size_t(buffer.width) * 4);
			}
		} else {
			IntRect all{0, 0, buffer.width - 1, buffer.height - 1};
			for (const IntRect& r : damage.Rects()) {
				IntRect part = r & all;
				if (!part.IsValid())
					continue;
				for (int32 y = part.top; y <= part.bottom; y++) {
					std::memcpy(&staging.pixels[(size_t(y) * buffer.width + part.left) * 4],
						buffer.bits + size_t(y) * buffer.bytesPerRow + size_t(part.left) * 4,
						size_t(part.Width()) * 4);
				}
				staging.damage.Include(part);
			}
		}
		staging.queued++;
	}
	Wake();
}

void SdlBackend::Sync(int32 id)
{
	std::unique_lock<std::mutex> lock(fStagingLock);
	auto it = fStaging.find(id);
	if (it == fStaging.end())
		return;
	uint64 wanted = it->second.queued;
	// Bounded, so a window never hangs on a server that lost its window.
	fUploaded.wait_for(lock, std::chrono::seconds(2), [&] {
		auto found = fStaging.find(id);
		return found == fStaging.end() || found->second.uploaded >= wanted;
	});
}

void SdlBackend::Upload()
{
	std::lock_guard<std::mutex> lock(fStagingLock);
	bool any = false;
	for (auto& [id, staging] : fStaging) {
		if (staging.uploaded == staging.queued)
			continue;
		auto native = fNative.find(id);
		if (native != fNative.end())
			Upload(id, native->second, staging, false);
		staging.uploaded = staging.queued;
		any = true;
	}
	if (any)
		fUploaded.notify_all();
}

void SdlBackend::Upload(int32 id, Native& native, Staging& staging, bool everything)
{
	(void)id;
	if (staging.width == 0 || !(SDL_GetWindowFlags(native.window) & SDL_WINDOW_SHOWN)) {
		if (!everything)
			return;
	}
	SDL_Surface* surface = SDL_GetWindowSurface(native.window);
	if (surface == nullptr || staging.width == 0)
		return;
	Region damage = staging.damage;
	if (everything)
		damage = Region(IntRect{0, 0, staging.width - 1, staging.height - 1});
	// The native window may not have taken the buffer's size yet: copy what
	// both have.
	damage.IntersectWith(IntRect{0, 0, std::min(surface->w, staging.width) - 1,
		std::min(surface->h, staging.height) - 1});
	std::vector<SDL_Rect> rects;
	if (SDL_MUSTLOCK(surface))
		SDL_LockSurface(surface);
	// The buffer's B, G, R, A bytes are the surface's own layout when it is
	// 32-bit RGB, which makes the conversion a row copy.
	Uint32 format = surface->format->format;
	Uint32 sourceFormat = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888
		? format
		: Uint32(SDL_PIXELFORMAT_ARGB8888);
	for (const IntRect& r : damage.Rects()) {
		const uint8* from = &staging.pixels[(size_t(r.top) * staging.width + r.left) * 4];
		uint8* to = static_cast<uint8*>(surface->pixels) + size_t(r.top) * surface->pitch
			+ size_t(r.left) * surface->format->BytesPerPixel;
		SDL_ConvertPixels(
			r.Width(), r.Height(), sourceFormat, from, staging.width * 4, format, to, surface->pitch);
		rects.push_back({r.left, r.top, r.Width(), r.Height()});
	}
	if (SDL_MUSTLOCK(surface))
		SDL_UnlockSurface(surface);
	if (!rects.empty())
		SDL_UpdateWindowSurfaceRects(native.window, rects.data(), int(rects.size()));
	staging.damage.MakeEmpty();
}

BRect SdlBackend::ScreenFrame()
{
	std::unique_lock<std::mutex> guard(fStartLock);
	fStart.wait(guard, [this] { return fStarted.load(); });
	return fScreenFrame;
}

// #pragma mark - Beep

void SdlBackend::Beep()
{
	Queue([this] { RingBell(); });
}

void SdlBackend::RingBell()
{
	// The X bell through Xlib, loaded on first use so the kits do not link
	// it; without it (Wayland) the beep stays silent.
	using OpenDisplay = void* (*)(const char*);
	using Bell = int (*)(void*, int);
	using FlushDisplay = int (*)(void*);
	if (fBellLibrary == nullptr) {
		fBellLibrary = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
		if (fBellLibrary == nullptr)
			return;
		auto open = reinterpret_cast<OpenDisplay>(dlsym(fBellLibrary, "XOpenDisplay"));
		if (open != nullptr)
			fBellDisplay = open(nullptr);
	}
	if (fBellDisplay == nullptr)
		return;
	auto bell = reinterpret_cast<Bell>(dlsym(fBellLibrary, "XBell"));
	auto flush = reinterpret_cast<FlushDisplay>(dlsym(fBellLibrary, "XFlush"));
	if (bell != nullptr && flush != nullptr) {
		bell(fBellDisplay, 0);
		flush(fBellDisplay);
	}
}

// #pragma mark - Input

static uint32 Modifiers(SDL_Keymod mod)
{
	uint32 modifiers = 0;
	if (mod & KMOD_SHIFT)
		modifiers |= B_SHIFT_KEY;
	// Ctrl is the command key.
	if (mod & KMOD_CTRL)
		modifiers |= B_COMMAND_KEY;
	if (mod & KMOD_ALT)
		modifiers |= B_OPTION_KEY;
	if (mod & KMOD_GUI)
		modifiers |= B_MENU_KEY;
	if (mod & KMOD_CAPS)
		modifiers |= B_CAPS_LOCK;
	if (mod & KMOD_NUM)
		modifiers |= B_NUM_LOCK;
	return modifiers;
}

static uint32 Buttons(Uint32 state)
{
	uint32 buttons = 0;
	if (state & SDL_BUTTON_LMASK)
		buttons |= B_PRIMARY_MOUSE_BUTTON;
	if (state & SDL_BUTTON_RMASK)
		buttons |= B_SECONDARY_MOUSE_BUTTON;
	if (state & SDL_BUTTON_MMASK)
		buttons |= B_TERTIARY_MOUSE_BUTTON;
	return buttons;
}

// The byte a key that types no text sends, or 0.
static char SpecialKeyByte(SDL_Keycode key)
{
	switch (key) {
		case SDLK_BACKSPACE:
			return B_BACKSPACE;
		case SDLK_TAB:
			return B_TAB;
		case SDLK_RETURN:
		case SDLK_KP_ENTER:
			return B_ENTER;
		case SDLK_ESCAPE:
			return B_ESCAPE;
		case SDLK_LEFT:
			return B_LEFT_ARROW;
		case SDLK_RIGHT:
			return B_RIGHT_ARROW;
		case SDLK_UP:
			return B_UP_ARROW;
		case SDLK_DOWN:
			return B_DOWN_ARROW;
		case SDLK_DELETE:
			return B_DELETE;
		case SDLK_HOME:
			return B_HOME;
		case SDLK_END:
			return B_END;
		case SDLK_PAGEUP:
			return B_PAGE_UP;
		case SDLK_PAGEDOWN:
			return B_PAGE_DOWN;
		case SDLK_INSERT:
			return B_INSERT;
		default:
			if (key >= SDLK_F1 && key <= SDLK_F12)
				return B_FUNCTION_KEY;
			return 0;
	}
}

void SdlBackend::HandleKey(const SDL_Event& event)
{
	int32 id = IdForSdl(event.key.windowID);
	if (id < 0)
		return;
	SDL_Keycode sym = event.key.keysym.sym;
	uint32 modifiers = Modifiers(SDL_Keymod(event.key.keysym.mod));
	uint32 what = event.type == SDL_KEYDOWN ? B_KEY_DOWN : B_KEY_UP;
	char bytes[2] = {SpecialKeyByte(sym), '\0'};
	fSwallowText = false;
	if (bytes[0] == 0) {
		// Printable keys arrive as text, except with Ctrl, which types none.
		bool printable = sym >= 0x20 && sym < 0x7f;
		if (!printable || ((modifiers & B_COMMAND_KEY) == 0 && what == B_KEY_DOWN))
			return;
		char c = char(sym);
		if ((modifiers & B_SHIFT_KEY) != 0 && c >= 'a' && c <= 'z')
			c = char(c - 'a' + 'A');
		bytes[0] = c;
		fSwallowText = what == B_KEY_DOWN;
	}
	BMessage message;
	make_key_message(&message, what, bytes, modifiers, int32(event.key.keysym.scancode),
		sym < 0x80 ? int32(sym) : 0);
	if (event.key.repeat)
		message.AddInt32("be:key_repeat", 1);
	Deliver(id, &message, true);
}

void SdlBackend::Handle(const SDL_Event& event)
{
	switch (event.type) {
		case SDL_WINDOWEVENT:
			HandleWindowEvent(event);
			break;
		case SDL_KEYDOWN:
		case SDL_KEYUP:
			HandleKey(event);
			break;
		case SDL_TEXTINPUT: {
			int32 id = IdForSdl(event.text.windowID);
			if (id < 0 || fSwallowText) {
				fSwallowText = false;
				break;
			}
			uint32 modifiers = Modifiers(SDL_GetModState());
			// One message for each character, as each was typed.
			const char* text = event.text.text;
			while (*text != '\0') {
				int32 length = 1;
				while ((uint8(text[length]) & 0xc0) == 0x80)
					length++;
				std::string character(text, length);
				int32 raw = uint8(character[0]) < 0x80 ? uint8(character[0]) : 0;
				if (raw >= 'A' && raw <= 'Z')
					raw = raw - 'A' + 'a';
				BMessage message;
				make_key_message(&message, B_KEY_DOWN, character.c_str(), modifiers, 0, raw);
				Deliver(id, &message, true);
				text += length;
			}
			break;
		}
		case SDL_MOUSEBUTTONDOWN:
		case SDL_MOUSEBUTTONUP: {
			int32 id = IdForSdl(event.button.windowID);
			if (id < 0)
				break;
			uint32 buttons = Buttons(SDL_GetMouseState(nullptr, nullptr));
			BPoint where(event.button.x, event.button.y);
			NoteMouse(id, where, buttons);
			bool down = event.type == SDL_MOUSEBUTTONDOWN;
			SDL_CaptureMouse(buttons != 0 ? SDL_TRUE : SDL_FALSE);
			BMessage message(down ? B_MOUSE_DOWN : B_MOUSE_UP);
			message.AddInt64("when", system_time());
			message.AddPoint("where", where);
			message.AddInt32("buttons", int32(buttons));
			message.AddInt32("modifiers", int32(Modifiers(SDL_GetModState())));
			if (down)
				message.AddInt32("clicks", event.button.clicks);
			Deliver(id, &message, true);
			break;
		}
		case SDL_MOUSEMOTION: {
			int32 id = IdForSdl(event.motion.windowID);
			if (id < 0)
				break;
			BPoint where(event.motion.x, event.motion.y);
			uint32 buttons = Buttons(event.motion.state);
			NoteMouse(id, where, buttons);
			BMessage message(B_MOUSE_MOVED);
			message.AddInt64("when", system_time());
			message.AddPoint("where", where);
			message.AddInt32("buttons", int32(buttons));
			message.AddInt32("modifiers", int32(Modifiers(SDL_GetModState())));
			Deliver(id, &message, true);
			break;
		}
		case SDL_MOUSEWHEEL: {
			int32 id = IdForSdl(event.wheel.windowID);
			if (id < 0)
				break;
			float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
			BMessage message(B_MOUSE_WHEEL_CHANGED);
			message.AddInt64("when", system_time());
			message.AddFloat("be:wheel_delta_x", sign * float(event.wheel.x));
			// Positive is down the page, where the wheel's positive is up.
			message.AddFloat("be:wheel_delta_y", -sign * float(event.wheel.y));
			Deliver(id, &message, true);
			break;
		}
		case SDL_DROPBEGIN:
		case SDL_DROPFILE:
		case SDL_DROPCOMPLETE: {
			int32 id = IdForSdl(event.drop.windowID);
			auto it = fNative.find(id);
			if (event.type == SDL_DROPFILE && event.drop.file != nullptr) {
				if (it != fNative.end())
					it->second.drops.push_back(event.drop.file);
				SDL_free(event.drop.file);
			}
			if (event.type != SDL_DROPCOMPLETE || it == fNative.end() || it->second.drops.empty())
				break;
			// SDL gives no drop point; the pointer is where the drop was.
			int gx = 0;
			int gy = 0;
			int wx = 0;
			int wy = 0;
			SDL_GetGlobalMouseState(&gx, &gy);
			SDL_GetWindowPosition(it->second.window, &wx, &wy);
			BPoint where(gx - wx, gy - wy);
			BMessage message(B_SIMPLE_DATA);
			for (const std::string& path : it->second.drops) {
				entry_ref ref;
				if (get_ref_for_path(path.c_str(), &ref) == B_OK)
					message.AddRef("refs", &ref);
			}
			it->second.drops.clear();
			message.AddPoint(kDropPointField, where);
			message.SetDropped(BPoint(gx, gy));
			Deliver(id, &message, true);
			break;
		}
		default:
			break;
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
