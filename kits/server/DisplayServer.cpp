/*
 * Keeps one record per window and picks the backend that shows them. The window calls take fLock,
 * look the id up, bring the record up to date and then call the backend's Native hook; an id
 * without a record is ignored. Input comes back the other way through Deliver(), which holds it
 * off windows that a modal one blocks. The lock is recursive because a hook may call Deliver()
 * while its caller still holds it, as the headless backend does on activation.
 */
#include "DisplayServer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <AppDefs.h>
#include <Message.h>
#include <OS.h>

#include "HeadlessBackend.h"
#include "SdlBackend.h"
#include "X11Backend.h"

namespace lumo {

// Serialises the creation of the server; the atomic pointer lets Running() and the quick path of
// Default() read it without this lock.
static std::mutex sStartLock;
static std::atomic<DisplayServer*> sServer{nullptr};

DisplayServer* DisplayServer::Running()
{
	return sServer.load();
}

// When a server is already there the argument is not stored, so the caller must go on with the
// returned one.
DisplayServer* DisplayServer::InstallIfNone(DisplayServer* server)
{
	std::lock_guard<std::mutex> lock(sStartLock);
	if (sServer.load() == nullptr)
		sServer.store(server);
	return sServer.load();
}

// An X11 desktop where SDL would take its X11 driver: the x11 backend
// serves it without loading SDL. A Wayland session (which SDL tries first
// and may fall back from), and a driver the user names to SDL, stay SDL's.
static bool ChoosesX11Backend()
{
	// A variable that is set but empty counts as not set.
	auto set = [](const char* name) {
		const char* value = std::getenv(name);
		return value != nullptr && value[0] != '\0';
	};
	const char* backend = std::getenv("LUMO_BACKEND");
	if (backend != nullptr && std::strcmp(backend, "x11") == 0)
		return true;
	if (backend != nullptr && std::strcmp(backend, "sdl") == 0)
		return false;
	// Also reached when LUMO_BACKEND holds some other value, which then has no effect on the
	// choice.
	return set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER");
}

DisplayServer* DisplayServer::Default()
{
	if (DisplayServer* running = sServer.load())
		return running;
	std::lock_guard<std::mutex> lock(sStartLock);
	// Checked again under the lock, as another thread may have started a server since the first
	// look.
	if (sServer.load() == nullptr) {
		const char* backend = std::getenv("LUMO_BACKEND");
		if (backend != nullptr && std::strcmp(backend, "headless") == 0)
			sServer.store(new HeadlessBackend());
		else if (ChoosesX11Backend())
			sServer.store(X11Backend::Start());
		else
			sServer.store(SdlBackend::Start());
	}
	// The server lives as long as the process: windows of one application
	// after another use the same one.
	return sServer.load();
}

DisplayServer::~DisplayServer() = default;

// Takes no lock itself: the caller must hold fLock, and for as long as it uses the pointer, since
// RemoveWindow() erases the record.
DisplayServer::Record* DisplayServer::Find(int32 id)
{
	auto it = fWindows.find(id);
	return it == fWindows.end() ? nullptr : &it->second;
}

int32 DisplayServer::AddWindow(WindowClient* client, const WindowParams& params)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	int32 id = fNextId++;
	Record& record = fWindows[id];
	record.client = client;
	record.params = params;
	// Stacking comes from one rising counter: the higher the order, the nearer the front. Raising
	// a window just gives it the next number.
	record.order = fNextOrder++;
	// Called last, so the hook sees a filled record.
	NativeCreate(id, record);
	return id;
}

void DisplayServer::RemoveWindow(int32 id)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	// The record goes before the native window, so anything the hook sends to this id is refused
	// by Deliver(). Removing an id twice does nothing.
	if (fWindows.erase(id) > 0)
		NativeDestroy(id);
}

void DisplayServer::SetVisible(int32 id, bool visible)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	if (Record* record = Find(id)) {
		// Showing a window that is already visible returns here and so does not raise it.
		if (record->visible == visible)
			return;
		record->visible = visible;
		if (visible)
			record->order = fNextOrder++;
		NativeSetVisible(id, *record);
	}
}

void DisplayServer::SetFrame(int32 id, BRect frame)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	if (Record* record = Find(id)) {
		// An unchanged frame never reaches the backend.
		if (record->params.frame == frame)
			return;
		record->params.frame = frame;
		NativeSetFrame(id, *record);
	}
}

void DisplayServer::SetTitle(int32 id, const char* title)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	if (Record* record = Find(id)) {
		record->params.title = title != nullptr ? title : "";
		NativeSetTitle(id, *record);
	}
}

void DisplayServer::SetStyle(int32 id, window_look look, window_feel feel, uint32 flags)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	if (Record* record = Find(id)) {
		record->params.look = look;
		record->params.feel = feel;
		record->params.flags = flags;
		NativeSetStyle(id, *record);
	}
}

void DisplayServer::SetSizeLimits(
	int32 id, float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	// The limits are not kept in the record, only passed on.
	if (Find(id) != nullptr)
		NativeSetSizeLimits(id, minWidth, maxWidth, minHeight, maxHeight);
}

void DisplayServer::Activate(int32 id)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	if (Record* record = Find(id)) {
		record->order = fNextOrder++;
		NativeActivate(id);
	}
}

void DisplayServer::SetParent(int32 id, int32 parent)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	Record* record = Find(id);
	if (record == nullptr)
		return;
	// Picks the visible window with the highest order, leaving out the window itself and
	// borderless ones. With orders 3, 5 and a borderless 7, the one with 5 becomes the parent;
	// with no candidate the parent stays -1.
	if (parent == kFrontWindow) {
		parent = -1;
		uint64 best = 0;
		for (auto& [otherId, other] : fWindows) {
			if (otherId != id && other.visible && other.order >= best
				&& !(other.params.look == B_NO_BORDER_WINDOW_LOOK)) {
				best = other.order;
				parent = otherId;
			}
		}
	}
	record->parent = parent;
	NativeSetParent(id, parent);
}

void DisplayServer::GetMouse(int32 id, BPoint* where, uint32* buttons)
{
	// Reports what NoteMouse() last stored rather than asking the backend. Either pointer may be
	// null, and an unknown id gives a default point and no buttons.
	std::lock_guard<std::recursive_mutex> lock(fLock);
	Record* record = Find(id);
	if (where != nullptr)
		*where = record != nullptr ? record->mouse : BPoint();
	if (buttons != nullptr)
		*buttons = record != nullptr ? record->buttons : 0;
}

void DisplayServer::NoteMouse(int32 id, BPoint where, uint32 buttons)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	if (Record* record = Find(id)) {
		record->mouse = where;
		record->buttons = buttons;
	}
}

static bool IsModal(window_feel feel)
{
	return feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL
		|| feel == B_MODAL_SUBSET_WINDOW_FEEL;
}

// The caller holds fLock. An unknown id counts as blocked, a modal window is never blocked, even
// by another modal one, and any other window is blocked while some modal window is visible.
bool DisplayServer::BlockedByModal(int32 id)
{
	Record* target = Find(id);
	if (target == nullptr)
		return true;
	if (IsModal(target->params.feel))
		return false;
	for (auto& [otherId, other] : fWindows) {
		if (otherId != id && other.visible && IsModal(other.params.feel))
			return true;
	}
	return false;
}

bool DisplayServer::AcceptsInput(int32 id)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	Record* record = Find(id);
	return record != nullptr && record->visible && !BlockedByModal(id);
}

int32 DisplayServer::FrontWindow()
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	int32 front = -1;
	uint64 best = 0;
	for (auto& [id, record] : fWindows) {
		// With >= a window of order 0 can still win against the initial best of 0. Blocked windows
		// are passed over, so a visible modal window comes out in front of ordinary ones with a
		// higher order.
		if (record.visible && record.order >= best && !BlockedByModal(id)) {
			best = record.order;
			front = id;
		}
	}
	return front;
}

bool DisplayServer::Deliver(int32 id, BMessage* message, bool userInput)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	Record* record = Find(id);
	if (record == nullptr)
		return false;
	// Only user input is held back; other messages, such as activation, reach a blocked window
	// too.
	if (userInput && BlockedByModal(id)) {
		// A click on a window a modal one blocks brings the modal one up.
		if (message->what == B_MOUSE_DOWN) {
			for (auto& [otherId, other] : fWindows) {
				if (other.visible && IsModal(other.params.feel)) {
					other.order = fNextOrder++;
					NativeActivate(otherId);
					break;
				}
			}
		}
		// The click itself is dropped even when it raised the modal window.
		return false;
	}
	// Posting under fLock keeps the window alive: its destructor removes it
	// from the server first, which waits for this lock.
	return record->client->DeliverMessage(message);
}

// Stores the text whole and again as one "byte" entry for each byte: a two-byte UTF-8 character C3
// A9 adds -61 and -87, as int8 is signed. The loop reads bytes up to its terminator, so it must
// not be null; an empty string adds no "byte" entry.
void make_key_message(BMessage* message, uint32 what, const char* bytes, uint32 modifiers,
	int32 key, int32 rawChar)
{
	message->what = what;
	message->AddInt64("when", system_time());
	message->AddString("bytes", bytes);
	for (const char* b = bytes; *b != '\0'; b++)
		message->AddInt8("byte", static_cast<int8>(*b));
	message->AddInt32("key", key);
	message->AddInt32("modifiers", static_cast<int32>(modifiers));
	message->AddInt32("raw_char", rawChar);
}

}
