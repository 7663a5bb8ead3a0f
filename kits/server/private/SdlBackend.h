#ifndef LUMO_SDL_BACKEND_H
#define LUMO_SDL_BACKEND_H

// Kit-internal: the display server on native windows through SDL.
//
// Threads: one server thread owns SDL. It alone makes, moves, sizes, shows
// and hides native windows and pumps their events (SDL requires the
// thread that started video to do both). The windows' threads reach it
// only through a command queue and a staging copy of each window's
// pixels, each behind its own mutex; an SDL user event (SDL_PushEvent is
// thread-safe) wakes the server. The server never locks a looper: input
// leaves it as posted messages.
//
// SdlBackend.cpp holds the start, the loop and the pixels; SdlWindows.cpp
// the native windows and how the desktop places them; SdlInput.cpp the
// keys, the mouse and dropped files; SdlMonitorColor.cpp the monitors'
// colour profiles the pixels go through on their way to the screen.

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

struct SDL_Window;
union SDL_Event;

namespace lumo {

class MonitorTransform;
class X11MonitorProfiles;

class SdlBackend : public DisplayServer {
public:
	// Starts the server thread and returns; SDL comes up on that thread.
	// Without a display it prints the reason and ends the process with
	// status 1.
	static SdlBackend* Start();
	~SdlBackend() override;

	const char* Name() const override { return "sdl"; }
	void Present(int32 id, const PixelBuffer& buffer, const Region& damage) override;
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
	SdlBackend() = default;

	// What the windows' threads leave for the server, per window.
	struct Staging {
		std::vector<uint8> pixels;
		int32 width = 0;
		int32 height = 0;
		Region damage;
		uint64 queued = 0;    // presents handed over
		uint64 uploaded = 0;  // presents on the screen
	};
	// What only the server thread touches (see SdlWindows.cpp).
	struct Native {
		SDL_Window* window = nullptr;
		uint32 sdlId = 0;
		// What the window asked for.
		BRect frame;
		window_look look = B_TITLED_WINDOW_LOOK;
		window_feel feel = B_NORMAL_WINDOW_FEEL;
		uint32 flags = 0;
		int32 parent = -1;
		bool dirty = false;  // asked for and not applied yet
		// What the desktop was told.
		bool bordered = true;
		bool fullScreen = false;
		bool shown = false;  // shown at least once
		// Waiting for the desktop to carry out a change.
		bool settling = false;
		int32 corrections = 0;
		bigtime_t correctAt = 0;
		// Where the window manager's frame was when the window was last in
		// place, on X11.
		bool frameKnown = false;
		int32 frameX = 0;
		int32 frameY = 0;
		bigtime_t settleBy = 0;
		std::vector<std::string> drops;
		// What its pixels went through when last uploaded.
		std::shared_ptr<const MonitorTransform> monitor;
	};

	bool HasDisplay(std::string* error);
	[[noreturn]] static void Fail(const std::string& error);
	bool Init(std::string* error);
	void Run();
	void Queue(std::function<void()> command);
	void Wake();
	void Handle(const SDL_Event& event);
	// Windows (SdlWindows.cpp).
	void HandleWindowEvent(const SDL_Event& event);
	void ApplyPending();
	void ApplyPending(int32 id, Native& native);
	bool CoversScreen(const Native& native);
	void Place(Native& native);
	void StartSettling(Native& native);
	// The content area on the screen as the desktop has it now.
	void GetGeometry(const Native& native, int* x, int* y, int* width, int* height);
	bool IsWhereAsked(const Native& native);
	// True when the content moved while the frame around it did not.
	bool IsFrameShift(const Native& native);
	void NoteFrame(Native& native);
	// Returns true while a window still waits for the desktop.
	bool Settle();
	void ReportGeometry(int32 id, Native& native);
	// Input (SdlInput.cpp).
	void HandleKey(const SDL_Event& event);
	void HandleText(const SDL_Event& event);
	void HandleButton(const SDL_Event& event);
	void HandleMotion(const SDL_Event& event);
	void HandleWheel(const SDL_Event& event);
	void HandleDrop(const SDL_Event& event);
	void Upload();
	void Upload(int32 id, Native& native, Staging& staging, bool everything);
	// Monitor colour (SdlMonitorColor.cpp).
	void WatchMonitorProfiles(SDL_Window* window);
	void HandleSystemEvent(const SDL_Event& event);
	// Under fStagingLock: shows the window anew when the monitor it is on,
	// or that monitor's profile, is not the one its pixels went through.
	void UploadForMonitor(int32 id, Native& native);
	std::shared_ptr<const MonitorTransform> MonitorTransformFor(const Native& native);
	int32 IdForSdl(uint32 sdlId);
	void RingBell();

	std::thread fThread;
	uint32 fWakeEvent = 0;
	std::mutex fStartLock;
	std::condition_variable fStart;
	std::atomic<bool> fStarted{false};
	BRect fScreenFrame;
	bool fWayland = false;

	std::mutex fQueueLock;
	std::deque<std::function<void()>> fCommands;

	std::mutex fStagingLock;
	std::condition_variable fUploaded;
	std::map<int32, Staging> fStaging;

	std::map<int32, Native> fNative;
	// A printable key pressed with Ctrl was delivered from its key event;
	// the text event the same press may bring (Ctrl+- types "-") is not
	// delivered again.
	bool fSwallowText = false;
	void* fBellDisplay = nullptr;
	void* fBellLibrary = nullptr;

	// Null until the first window is made, and on other drivers than X11.
	std::unique_ptr<X11MonitorProfiles> fMonitorProfiles;
	bool fMonitorProfilesLooked = false;
};

}

#endif
