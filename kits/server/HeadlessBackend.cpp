/*
 * A display server that draws to memory: each window has a screen of 32-bit pixels, into which
 * Present() copies the damaged parts and notes them as uploads. While a monitor transform is set,
 * a converted copy is kept beside the plain pixels, and CopyScreen() hands out that one instead.
 * Calls that name a window by its client turn it into an id first and then use the base class's
 * records, all under the same recursive lock.
 */
#include "HeadlessBackend.h"

#include <algorithm>
#include <functional>
#include <cstring>

#include <AppDefs.h>
#include <Errors.h>
#include <Message.h>

namespace lumo {

HeadlessBackend::HeadlessBackend() = default;

HeadlessBackend::~HeadlessBackend() = default;

void HeadlessBackend::NativeCreate(int32 id, const Record&)
{
	// Starts without pixels; the first Present() gives it its size.
	fScreens[id] = Screen();
}

void HeadlessBackend::NativeDestroy(int32 id)
{
	// No deactivation message is sent, as RemoveWindow() has already erased the record.
	if (id == fActive)
		fActive = -1;
	fScreens.erase(id);
}

void HeadlessBackend::SetActive(int32 id)
{
	// Activating the active window again sends nothing.
	if (id == fActive)
		return;
	int32 old = fActive;
	// Set before the messages go out; the old window hears first that it is inactive, then the new
	// one that it is active. An id of -1 leaves no window active.
	fActive = id;
	if (old >= 0) {
		BMessage message(B_WINDOW_ACTIVATED);
		message.AddBool("active", false);
		Deliver(old, &message, false);
	}
	if (id >= 0) {
		BMessage message(B_WINDOW_ACTIVATED);
		message.AddBool("active", true);
		Deliver(id, &message, false);
	}
}

void HeadlessBackend::NativeSetVisible(int32 id, const Record& record)
{
	// Hiding the active window does not activate another one in its place.
	if (record.visible)
		SetActive(id);
	else if (id == fActive)
		SetActive(-1);
}

void HeadlessBackend::NativeActivate(int32 id)
{
	SetActive(id);
}

void HeadlessBackend::Present(int32 id, const PixelBuffer& buffer, const Region& damage)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	auto it = fScreens.find(id);
	if (it == fScreens.end())
		return;
	Screen& screen = it->second;
	if (screen.width != buffer.width || screen.height != buffer.height) {
		// The native window took the new size; what was not uploaded since
		// is black, as a fresh native surface would be.
		std::vector<uint32> resized(size_t(buffer.width) * buffer.height, 0xff000000);
		// Keeps the top left part both sizes share: going from 100x50 to 120x40 copies 100 pixels
		// in each of 40 rows and leaves the right 20 columns black. Rows are copied singly because
		// their length changes.
		int32 w = std::min(screen.width, buffer.width);
		for (int32 y = 0; y < std::min(screen.height, buffer.height); y++) {
			std::memcpy(&resized[size_t(y) * buffer.width], &screen.pixels[size_t(y) * screen.width],
				size_t(w) * 4);
		}
		screen.pixels.swap(resized);
		screen.width = buffer.width;
		screen.height = buffer.height;
		if (fMonitor != nullptr) {
			// The converted copy must match the pixels in size before any part of it is converted.
			screen.shown.assign(screen.pixels.size(), 0);
			ConvertForMonitor(screen, IntRect{0, 0, screen.width - 1, screen.height - 1});
		}
	}
	// Edges are inclusive, hence the -1. Damage outside the buffer is cut off here, which keeps
	// the copies below within both arrays.
	IntRect all{0, 0, buffer.width - 1, buffer.height - 1};
	for (const IntRect& r : damage.Rects()) {
		IntRect part = r & all;
		if (!part.IsValid())
			continue;
		for (int32 y = part.top; y <= part.bottom; y++) {
			// The source steps by its own bytesPerRow, while the screen's rows are packed at
			// exactly its width.
			const uint8* from = buffer.bits + size_t(y) * buffer.bytesPerRow + size_t(part.left) * 4;
			uint32* to = &screen.pixels[size_t(y) * screen.width + part.left];
			std::memcpy(to, from, size_t(part.PixelWidth()) * 4);
		}
		if (fMonitor != nullptr)
			ConvertForMonitor(screen, part);
		screen.uploads.push_back(part.ToBRect());
	}
}

// Needs a transform in fMonitor and a shown array as large as pixels. Both arrays share one offset
// and stride: on a screen 100 wide, a part at left 10, top 2 starts at pixel 210.
void HeadlessBackend::ConvertForMonitor(Screen& screen, const IntRect& part)
{
	size_t offset = size_t(part.top) * screen.width + part.left;
	size_t stride = size_t(screen.width) * 4;
	fMonitor->Convert(reinterpret_cast<const uint8*>(&screen.pixels[offset]), stride,
		reinterpret_cast<uint8*>(&screen.shown[offset]), stride, part.PixelWidth(),
		part.PixelHeight());
}

status_t HeadlessBackend::SetMonitorProfile(const void* profile, size_t size)
{
	status_t status = B_OK;
	// Built before the lock is taken, so other threads can go on presenting meanwhile.
	auto transform = MonitorTransform::ForProfile(profile, size, &status);
	std::lock_guard<std::recursive_mutex> lock(fLock);
	// With the same transform nothing is converted or noted as an upload again.
	if (transform == fMonitor)
		return status;
	fMonitor = transform;
	// As on a real display, what is on the screen already is shown anew.
	for (auto& [id, screen] : fScreens) {
		// Nothing has been presented here yet, so there is nothing to show anew.
		if (screen.width == 0)
			continue;
		IntRect all{0, 0, screen.width - 1, screen.height - 1};
		if (fMonitor != nullptr) {
			screen.shown.assign(screen.pixels.size(), 0);
			ConvertForMonitor(screen, all);
		} else {
			screen.shown.clear();
		}
		screen.uploads.push_back(all.ToBRect());
	}
	return status;
}

BRect HeadlessBackend::ScreenFrame()
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	return fScreenFrame;
}

void HeadlessBackend::SetScreenFrame(BRect frame)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	fScreenFrame = frame;
}

int32 HeadlessBackend::IdOf(WindowClient* window)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	for (auto& [id, record] : fWindows) {
		if (record.client == window)
			return id;
	}
	return -1;
}

// The match function runs with fLock held, so it must not wait for a thread that needs the server.
WindowClient* HeadlessBackend::FindClient(const std::function<bool(WindowClient*)>& match)
{
	// Under the lock a listed client is alive: a window leaves the list
	// before its client goes.
	std::lock_guard<std::recursive_mutex> lock(fLock);
	for (auto& [id, record] : fWindows) {
		if (match(record.client))
			return record.client;
	}
	return nullptr;
}

bool HeadlessBackend::Post(WindowClient* window, BMessage* message, bool userInput)
{
	// The lock is free between the lookup and the delivery; if the window is removed in that gap,
	// Deliver() finds no record and returns false.
	return Deliver(IdOf(window), message, userInput);
}

void HeadlessBackend::SetMouse(WindowClient* window, BPoint where, uint32 buttons)
{
	NoteMouse(IdOf(window), where, buttons);
}

bool HeadlessBackend::CopyScreen(
	WindowClient* window, int32* width, int32* height, std::vector<uint32>* pixels)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	auto it = fScreens.find(IdOf(window));
	// The caller's width, height and pixels are left untouched in this case.
	if (it == fScreens.end())
		return false;
	*width = it->second.width;
	*height = it->second.height;
	*pixels = fMonitor != nullptr ? it->second.shown : it->second.pixels;
	// The screen has no alpha channel.
	for (uint32& pixel : *pixels)
		pixel |= 0xff000000;
	return true;
}

std::vector<BRect> HeadlessBackend::TakeUploads(WindowClient* window)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	auto it = fScreens.find(IdOf(window));
	if (it == fScreens.end())
		return {};
	std::vector<BRect> uploads;
	// Swapping empties the screen's list, so the next call returns only what was uploaded after
	// this one.
	uploads.swap(it->second.uploads);
	return uploads;
}

std::vector<WindowClient*> HeadlessBackend::Windows()
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	std::vector<std::pair<uint64, WindowClient*>> byOrder;
	for (auto& [id, record] : fWindows)
		byOrder.push_back({record.order, record.client});
	// Highest order first, so the front window leads; hidden windows are listed too.
	std::sort(byOrder.begin(), byOrder.end(), [](auto& a, auto& b) { return a.first > b.first; });
	std::vector<WindowClient*> windows;
	for (auto& entry : byOrder)
		windows.push_back(entry.second);
	return windows;
}

WindowClient* HeadlessBackend::Opener(WindowClient* window)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	Record* record = Find(IdOf(window));
	if (record == nullptr)
		return nullptr;
	// A parent that was never set or has since been removed has no record, which gives null.
	Record* opener = Find(record->parent);
	return opener != nullptr ? opener->client : nullptr;
}

}
