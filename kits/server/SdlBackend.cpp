#include "SdlBackend.h"

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <AppDefs.h>
#include <Message.h>
#include <OS.h>

#include "MonitorTransform.h"
#include "SdlDriverChoice.h"
#include "X11MonitorProfiles.h"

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
	SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
	SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
	SdlDriverChoice choice = choose_sdl_driver();
	if (!choice.error.empty()) {
		*error = choice.error;
		return false;
	}
	if (!choice.note.empty())
		std::fprintf(stderr, "lumoview: %s\n", choice.note.c_str());
	if (!choice.driver.empty())
		SDL_SetHint(SDL_HINT_VIDEODRIVER, choice.driver.c_str());
	if (SDL_Init(SDL_INIT_VIDEO) != 0) {
		*error = SDL_GetError();
		return false;
	}
	const char* driver = SDL_GetCurrentVideoDriver();
	fWayland = driver != nullptr && std::strcmp(driver, "wayland") == 0;
	// X11 windows have a framebuffer of their own, which is faster to fill
	// than a texture; Wayland windows have none, and SDL makes one from a
	// texture there.
	if (driver != nullptr && std::strcmp(driver, "x11") == 0)
		SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
	bool settling = false;
	while (true) {
		SDL_Event event;
		// While the desktop carries out a change, look at it often.
		if (SDL_WaitEventTimeout(&event, settling ? 20 : 250)) {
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
		ApplyPending();
		settling = Settle();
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
		case SDL_TEXTINPUT:
			HandleText(event);
			break;
		case SDL_MOUSEBUTTONDOWN:
		case SDL_MOUSEBUTTONUP:
			HandleButton(event);
			break;
		case SDL_MOUSEMOTION:
			HandleMotion(event);
			break;
		case SDL_MOUSEWHEEL:
			HandleWheel(event);
			break;
		case SDL_DROPBEGIN:
		case SDL_DROPFILE:
		case SDL_DROPCOMPLETE:
			HandleDrop(event);
			break;
		case SDL_SYSWMEVENT:
			HandleSystemEvent(event);
			break;
		default:
			break;
	}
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
						size_t(part.PixelWidth()) * 4);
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
	// On another monitor, or under a new profile, every pixel of the window
	// has to go through the new transform.
	std::shared_ptr<const MonitorTransform> monitor = MonitorTransformFor(native);
	if (monitor != native.monitor) {
		native.monitor = monitor;
		everything = true;
	}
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
	bool sameLayout = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
	Uint32 sourceFormat = sameLayout ? format : Uint32(SDL_PIXELFORMAT_ARGB8888);
	std::vector<uint8> converted;
	for (const IntRect& r : damage.Rects()) {
		const uint8* from = &staging.pixels[(size_t(r.top) * staging.width + r.left) * 4];
		int32 fromPitch = staging.width * 4;
		uint8* to = static_cast<uint8*>(surface->pixels) + size_t(r.top) * surface->pitch
			+ size_t(r.left) * surface->format->BytesPerPixel;
		if (monitor != nullptr && sameLayout) {
			monitor->Convert(from, fromPitch, to, surface->pitch, r.PixelWidth(), r.PixelHeight());
		} else {
			if (monitor != nullptr) {
				converted.resize(size_t(r.PixelWidth()) * r.PixelHeight() * 4);
				monitor->Convert(from, fromPitch, converted.data(), size_t(r.PixelWidth()) * 4,
					r.PixelWidth(), r.PixelHeight());
				from = converted.data();
				fromPitch = r.PixelWidth() * 4;
			}
			SDL_ConvertPixels(r.PixelWidth(), r.PixelHeight(), sourceFormat, from, fromPitch, format,
				to, surface->pitch);
		}
		rects.push_back({r.left, r.top, r.PixelWidth(), r.PixelHeight()});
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

}
