#ifndef LUMO_HEADLESS_BACKEND_H
#define LUMO_HEADLESS_BACKEND_H

// Kit-internal: the display server with its windows in memory. What a
// window presents is copied into a per-window "screen" buffer, and the
// uploaded rectangles are logged, so tests see exactly what reached the
// screen; with a monitor profile, the screen holds the converted pixels.
// HeadlessServer is its public face.

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "DisplayServer.h"
#include "MonitorTransform.h"

namespace lumo {

class HeadlessBackend : public DisplayServer {
public:
	HeadlessBackend();
	~HeadlessBackend() override;

	const char* Name() const override { return "headless"; }
	bool IsHeadless() const override { return true; }

	void Present(int32 id, const PixelBuffer& buffer, const Region& damage) override;
	BRect ScreenFrame() override;
	void SetScreenFrame(BRect frame);
	void Beep() override { fBeeps++; }
	int32 BeepCount() const { return fBeeps.load(); }
	// What a colour-managed desktop advertises; ForProfile's status.
	status_t SetMonitorProfile(const void* profile, size_t size);

	// For HeadlessServer.
	int32 IdOf(WindowClient* window);
	// The first listed client that match accepts, called with the
	// server's lock held; null when none does.
	WindowClient* FindClient(const std::function<bool(WindowClient*)>& match);
	bool Post(WindowClient* window, BMessage* message, bool userInput);
	void SetMouse(WindowClient* window, BPoint where, uint32 buttons);
	bool CopyScreen(WindowClient* window, int32* width, int32* height, std::vector<uint32>* pixels);
	std::vector<BRect> TakeUploads(WindowClient* window);
	std::vector<WindowClient*> Windows();
	// The server's lock, for a caller that follows the clients Windows()
	// and Opener() hand out: a listed client is alive while it is held,
	// since a window leaves the list before its client goes.
	std::unique_lock<std::recursive_mutex> Hold() { return std::unique_lock<std::recursive_mutex>(fLock); }
	WindowClient* Opener(WindowClient* window);

protected:
	void NativeCreate(int32 id, const Record& record) override;
	void NativeDestroy(int32 id) override;
	void NativeSetVisible(int32 id, const Record& record) override;
	void NativeSetFrame(int32, const Record&) override {}
	void NativeActivate(int32 id) override;

private:
	struct Screen {
		int32 width = 0;
		int32 height = 0;
		std::vector<uint32> pixels;  // as presented
		std::vector<uint32> shown;   // through the monitor's transform, when there is one
		std::vector<BRect> uploads;
	};

	void ConvertForMonitor(Screen& screen, const IntRect& part);

	// The window with the keyboard, as a desktop would pick it: the one
	// shown or activated last.
	void SetActive(int32 id);

	std::map<int32, Screen> fScreens;
	int32 fActive = -1;
	BRect fScreenFrame{0, 0, 1919, 1079};
	std::atomic<int32> fBeeps{0};
	std::shared_ptr<const MonitorTransform> fMonitor;
};

}

#endif
