/*
 * Stands in for the user and the screen when windows run on the headless backend: calls become
 * input messages posted to a window's client, and results are read back as pixels, uploaded
 * rectangles and recorded drawing operations. Mouse calls first update the backend's pointer
 * state, then post the message, so the two agree by the time the window handles it. Windows handle
 * messages in their own loopers, so a caller uses WaitForIdle between sending input and reading
 * what came of it.
 */
#include <HeadlessServer.h>

#include <cairo.h>

#include <AppDefs.h>
#include <Entry.h>
#include <InterfaceDefs.h>
#include <Looper.h>
#include <Message.h>
#include <OS.h>
#include <View.h>
#include <Window.h>

#include "HeadlessBackend.h"
#include "ViewState.h"
#include "WindowState.h"

using lumo::HeadlessBackend;

// Outside the picture the answer is opaque black, the same as a black pixel inside it. Alpha is
// always 255, whatever the top byte holds: 0x00336699 gives red 0x33, green 0x66, blue 0x99.
rgb_color WindowPixels::At(int32 x, int32 y) const
{
	if (x < 0 || y < 0 || x >= width || y >= height)
		return {0, 0, 0, 255};
	// Rows are packed with no padding, so the stride is the width; widening y first keeps the
	// product out of 32-bit arithmetic.
	uint32 p = pixels[size_t(y) * width + x];
	return {uint8(p >> 16), uint8(p >> 8), uint8(p), 255};
}

HeadlessServer::HeadlessServer(HeadlessBackend* backend) : fBackend(backend) {}

// The backend knows windows only as clients. The pointer is compared, never
// followed, so a window that is gone simply has no client.
lumo::WindowClient* HeadlessServer::Client(BWindow* window) const
{
	if (window == nullptr)
		return nullptr;
	return fBackend->FindClient(
		[window](lumo::WindowClient* client) { return lumo::WindowState::WindowOf(client) == window; });
}


// The face of the process's headless server. The server lives as long as
// the process, and so does its face.
HeadlessServer* HeadlessServer::FaceOf(lumo::DisplayServer* running)
{
	// This check is what makes the downcast below valid; any other kind of server has no face.
	if (running == nullptr || !running->IsHeadless())
		return nullptr;
	static HeadlessServer* sFace = new HeadlessServer(static_cast<HeadlessBackend*>(running));
	return sFace;
}

HeadlessServer* HeadlessServer::Install()
{
	lumo::DisplayServer* running = lumo::DisplayServer::Running();
	if (running == nullptr) {
		auto* backend = new HeadlessBackend();
		// Another thread may install a server between the check and this call. The one that won
		// comes back, and the backend made here is then deleted.
		running = lumo::DisplayServer::InstallIfNone(backend);
		if (running != backend)
			delete backend;
	}
	return FaceOf(running);
}

HeadlessServer* HeadlessServer::Get()
{
	return FaceOf(lumo::DisplayServer::Running());
}

// The key code and unshifted character a typed byte comes from, as a
// keyboard would report them.
static void KeyOf(const char* utf8, int32* key, int32* rawChar)
{
	// Unsigned, so that the lead byte of a multi-byte character counts as 0x80 or more where char
	// is signed. "A" gives key 65 and raw character 97; a lead byte of 0xc3 gives key 0 and raw
	// character 195.
	uint8 c = static_cast<uint8>(utf8[0]);
	*rawChar = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
	*key = c < 0x80 ? c : 0;
}

// The whole string travels in one key down and one key up, while the key code comes from its first
// byte alone. The client is looked up again for the second message, since the window may have gone
// after the first.
void HeadlessServer::TypeKey(BWindow* window, const char* utf8, uint32 modifiers)
{
	if (utf8 == nullptr || utf8[0] == '\0')
		return;
	int32 key;
	int32 rawChar;
	KeyOf(utf8, &key, &rawChar);
	BMessage down;
	lumo::make_key_message(&down, B_KEY_DOWN, utf8, modifiers, key, rawChar);
	fBackend->Post(Client(window), &down, true);
	BMessage up;
	lumo::make_key_message(&up, B_KEY_UP, utf8, modifiers, key, rawChar);
	fBackend->Post(Client(window), &up, true);
}

static void MakeMouseMessage(BMessage* message, uint32 what, BPoint where, uint32 buttons)
{
	message->what = what;
	message->AddInt64("when", system_time());
	message->AddPoint("where", where);
	message->AddInt32("buttons", static_cast<int32>(buttons));
	message->AddInt32("modifiers", 0);
}

void HeadlessServer::MouseDown(BWindow* window, BPoint where, uint32 buttons, int32 clicks)
{
	fBackend->SetMouse(Client(window), where, buttons);
	BMessage message;
	MakeMouseMessage(&message, B_MOUSE_DOWN, where, buttons);
	message.AddInt32("clicks", clicks);
	fBackend->Post(Client(window), &message, true);
}

// Releases every button at once: both the state and the message carry 0.
void HeadlessServer::MouseUp(BWindow* window, BPoint where)
{
	fBackend->SetMouse(Client(window), where, 0);
	BMessage message;
	MakeMouseMessage(&message, B_MOUSE_UP, where, 0);
	fBackend->Post(Client(window), &message, true);
}

// Buttons held since an earlier MouseDown stay held, which is what makes a move part of a drag;
// the old position is read only because it comes with them.
void HeadlessServer::MouseMove(BWindow* window, BPoint where)
{
	BPoint last;
	uint32 buttons;
	fBackend->GetMouse(fBackend->IdOf(Client(window)), &last, &buttons);
	fBackend->SetMouse(Client(window), where, buttons);
	BMessage message;
	MakeMouseMessage(&message, B_MOUSE_MOVED, where, buttons);
	fBackend->Post(Client(window), &message, true);
}

// The click count is only a field of the press: 2 sends one press marked as a double click, not
// two presses.
void HeadlessServer::Click(BWindow* window, BPoint where, uint32 buttons, int32 clicks)
{
	MouseDown(window, where, buttons, clicks);
	MouseUp(window, where);
}

void HeadlessServer::Drag(BWindow* window, BPoint from, BPoint to, uint32 buttons, int32 steps)
{
	MouseDown(window, from, buttons, 1);
	if (steps < 1)
		steps = 1;
	// Starts at 1 because the press already happened at `from`, and t ends at exactly 1. From x 0
	// to 100 in 4 steps the moves are at 25, 50, 75 and 100.
	for (int32 i = 1; i <= steps; i++) {
		float t = float(i) / steps;
		MouseMove(window, BPoint(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
	}
	MouseUp(window, to);
}

// Needs a live window, unlike the calls that only compare the pointer, because the window converts
// the point. Paths that yield no ref are left out, and the message is posted even when none
// remain.
void HeadlessServer::DropFiles(
	BWindow* window, BPoint where, const std::vector<std::string>& paths)
{
	BMessage message(B_SIMPLE_DATA);
	for (const std::string& path : paths) {
		entry_ref ref;
		if (get_ref_for_path(path.c_str(), &ref) == B_OK)
			message.AddRef("refs", &ref);
	}
	message.AddPoint(lumo::kDropPointField, where);
	// The drop point is stored in screen coordinates, while the field above keeps it in the
	// window's.
	message.SetDropped(window->ConvertToScreen(where));
	fBackend->Post(Client(window), &message, true);
}

// The message carries no position, so the pointer state set here is the only record of where the
// wheel turned. Held buttons are kept.
void HeadlessServer::Wheel(BWindow* window, BPoint where, float dx, float dy)
{
	BPoint last;
	uint32 buttons;
	fBackend->GetMouse(fBackend->IdOf(Client(window)), &last, &buttons);
	fBackend->SetMouse(Client(window), where, buttons);
	BMessage message(B_MOUSE_WHEEL_CHANGED);
	message.AddInt64("when", system_time());
	message.AddFloat("be:wheel_delta_x", dx);
	message.AddFloat("be:wheel_delta_y", dy);
	fBackend->Post(Client(window), &message, true);
}

void HeadlessServer::ResizeWindow(BWindow* window, float width, float height)
{
	BMessage message(B_WINDOW_RESIZED);
	message.AddInt64("when", system_time());
	message.AddFloat("width", width);
	message.AddFloat("height", height);
	fBackend->Post(Client(window), &message, false);
}

// Asks the window to quit rather than destroying it, so its QuitRequested hook can still refuse.
void HeadlessServer::CloseWindow(BWindow* window)
{
	BMessage message(B_QUIT_REQUESTED);
	fBackend->Post(Client(window), &message, true);
}

bool HeadlessServer::WaitForIdle(bigtime_t timeout)
{
	return BLooper::WaitForAllIdle(timeout);
}

WindowPixels HeadlessServer::ReadPixels(BWindow* window)
{
	WindowPixels result;
	fBackend->CopyScreen(Client(window), &result.width, &result.height, &result.pixels);
	return result;
}

status_t HeadlessServer::SavePNG(BWindow* window, const char* path)
{
	WindowPixels pixels = ReadPixels(window);
	if (pixels.width <= 0 || pixels.height <= 0)
		return B_BAD_VALUE;
	// The surface borrows the pixel buffer, so `pixels` must outlive it. RGB24 ignores the top
	// byte of each pixel, in line with At. If the surface can't be made, cairo returns one in an
	// error state and the write below reports that.
	cairo_surface_t* surface = cairo_image_surface_create_for_data(
		reinterpret_cast<unsigned char*>(pixels.pixels.data()), CAIRO_FORMAT_RGB24, pixels.width,
		pixels.height, pixels.width * 4);
	cairo_status_t status = cairo_surface_write_to_png(surface, path);
	cairo_surface_destroy(surface);
	return status == CAIRO_STATUS_SUCCESS ? B_OK : B_ERROR;
}

std::vector<BRect> HeadlessServer::TakeUploadedRects(BWindow* window)
{
	return fBackend->TakeUploads(Client(window));
}

std::vector<DrawOp> HeadlessServer::DrawOps(BView* view)
{
	BWindow* window = view->Window();
	// A failed lock means the window can no longer be used, so the list is empty. A view without a
	// window is read unlocked.
	if (window != nullptr && !window->Lock())
		return {};
	// Copied under the lock, so the caller's list stays as it is while the window goes on drawing.
	std::vector<DrawOp> ops = lumo::ViewState::Of(view)->ops;
	if (window != nullptr)
		window->Unlock();
	return ops;
}

void HeadlessServer::ClearDrawOps(BView* view)
{
	BWindow* window = view->Window();
	if (window != nullptr && !window->Lock())
		return;
	lumo::ViewState::Of(view)->ops.clear();
	if (window != nullptr)
		window->Unlock();
}

int32 HeadlessServer::BeepCount() const
{
	return fBackend->BeepCount();
}

BRect HeadlessServer::ScreenFrame() const
{
	return fBackend->ScreenFrame();
}

void HeadlessServer::SetScreenFrame(BRect frame)
{
	fBackend->SetScreenFrame(frame);
}

status_t HeadlessServer::SetMonitorProfile(const void* profile, size_t size)
{
	return fBackend->SetMonitorProfile(profile, size);
}

std::vector<BWindow*> HeadlessServer::Windows() const
{
	// Held through the loop so that the list can't change under it. The hold ends on return and
	// doesn't keep the windows in the result alive.
	auto hold = fBackend->Hold();
	std::vector<BWindow*> windows;
	for (lumo::WindowClient* client : fBackend->Windows())
		windows.push_back(lumo::WindowState::WindowOf(client));
	return windows;
}
BWindow* HeadlessServer::Opener(BWindow* window) const
{
	// Covers both lookups, so the client found for the window is still there when its opener is
	// asked for.
	auto hold = fBackend->Hold();
	return lumo::WindowState::WindowOf(fBackend->Opener(Client(window)));
}
