// Input of the SDL backend: keys, text, the mouse and dropped files,
// turned into the messages the windows expect.

#include "SdlBackend.h"

#include "SdlLibrary.h"

#include <string>

#include <AppDefs.h>
#include <Entry.h>
#include <Message.h>
#include <OS.h>

namespace lumo {

// SDL's masks for Shift, Ctrl, Alt and GUI cover the left and the right key, so either one sets
// the bit.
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
			// All twelve function keys send the same byte; the scancode in the message tells them
			// apart.
			if (key >= SDLK_F1 && key <= SDLK_F12)
				return B_FUNCTION_KEY;
			return 0;
	}
}

// Sends special keys, Ctrl combinations and the release of printable keys. The press of a
// printable key without Ctrl is left to HandleText, which gets the character after layout and
// Shift.
void SdlBackend::HandleKey(const SDL_Event& event)
{
	int32 id = IdForSdl(event.key.windowID);
	if (id < 0)
		return;
	SDL_Keycode sym = event.key.keysym.sym;
	uint32 modifiers = Modifiers(SDL_Keymod(event.key.keysym.mod));
	uint32 what = event.type == SDL_KEYDOWN ? B_KEY_DOWN : B_KEY_UP;
	char bytes[2] = {SpecialKeyByte(sym), '\0'};
	// Reset on each key, so a flag left by a Ctrl key that produced no text cannot eat the text of
	// the next one.
	fSwallowText = false;
	if (bytes[0] == 0) {
		// Printable keys arrive as text, except with Ctrl, which types none.
		bool printable = sym >= 0x20 && sym < 0x7f;
		// Releases pass, since no text event reports them. Keys outside ASCII, and modifiers
		// pressed alone, stop here.
		if (!printable || ((modifiers & B_COMMAND_KEY) == 0 && what == B_KEY_DOWN))
			return;
		char c = char(sym);
		// SDL's keycode ignores Shift: Ctrl+Shift+S comes as 's' and is sent as 'S'. Only letters
		// are changed, so Ctrl+Shift+1 still sends '1'.
		if ((modifiers & B_SHIFT_KEY) != 0 && c >= 'a' && c <= 'z')
			c = char(c - 'a' + 'A');
		bytes[0] = c;
		// Should SDL send text for this press as well, HandleText drops it, and the key is not
		// delivered twice.
		fSwallowText = what == B_KEY_DOWN;
	}
	BMessage message;
	make_key_message(&message, what, bytes, modifiers, int32(event.key.keysym.scancode),
		sym < 0x80 ? int32(sym) : 0);
	if (event.key.repeat)
		message.AddInt32("be:key_repeat", 1);
	Deliver(id, &message, true);
}

void SdlBackend::HandleText(const SDL_Event& event)
{
	int32 id = IdForSdl(event.text.windowID);
	if (id < 0 || fSwallowText) {
		fSwallowText = false;
		return;
	}
	uint32 modifiers = Modifiers(SDL_GetModState());
	// One message for each character, as each was typed.
	const char* text = event.text.text;
	while (*text != '\0') {
		int32 length = 1;
		// Takes in the UTF-8 continuation bytes (10xxxxxx), so "é", C3 A9, gives a length of 2.
		// The closing zero byte is not one, which ends the loop within the string.
		while ((uint8(text[length]) & 0xc0) == 0x80)
			length++;
		std::string character(text, length);
		// The raw character is the one without Shift, so 'A' gives 'a'; a character of several
		// bytes gives 0. The scancode is 0 below because a text event names no key.
		int32 raw = uint8(character[0]) < 0x80 ? uint8(character[0]) : 0;
		if (raw >= 'A' && raw <= 'Z')
			raw = raw - 'A' + 'a';
		BMessage message;
		make_key_message(&message, B_KEY_DOWN, character.c_str(), modifiers, 0, raw);
		Deliver(id, &message, true);
		text += length;
	}
}

void SdlBackend::HandleButton(const SDL_Event& event)
{
	int32 id = IdForSdl(event.button.windowID);
	if (id < 0)
		return;
	// The event names only the button that changed; the message needs all those held now, which is
	// 0 after the last release.
	uint32 buttons = Buttons(SDL_GetMouseState(nullptr, nullptr));
	BPoint where(event.button.x, event.button.y);
	NoteMouse(id, where, buttons);
	bool down = event.type == SDL_MOUSEBUTTONDOWN;
	// While a button is held, capture keeps motion and the release coming even when a drag leaves
	// the window.
	SDL_CaptureMouse(buttons != 0 ? SDL_TRUE : SDL_FALSE);
	BMessage message(down ? B_MOUSE_DOWN : B_MOUSE_UP);
	message.AddInt64("when", system_time());
	message.AddPoint("where", where);
	message.AddInt32("buttons", int32(buttons));
	message.AddInt32("modifiers", int32(Modifiers(SDL_GetModState())));
	if (down)
		message.AddInt32("clicks", event.button.clicks);
	Deliver(id, &message, true);
}

void SdlBackend::HandleMotion(const SDL_Event& event)
{
	int32 id = IdForSdl(event.motion.windowID);
	if (id < 0)
		return;
	BPoint where(event.motion.x, event.motion.y);
	uint32 buttons = Buttons(event.motion.state);
	NoteMouse(id, where, buttons);
	BMessage message(B_MOUSE_MOVED);
	message.AddInt64("when", system_time());
	message.AddPoint("where", where);
	message.AddInt32("buttons", int32(buttons));
	message.AddInt32("modifiers", int32(Modifiers(SDL_GetModState())));
	Deliver(id, &message, true);
}

void SdlBackend::HandleWheel(const SDL_Event& event)
{
	int32 id = IdForSdl(event.wheel.windowID);
	if (id < 0)
		return;
	// A flipped wheel reports its deltas negated; the sign turns them back. A y of 1 is sent as -1
	// normally and as 1 when flipped.
	float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
	BMessage message(B_MOUSE_WHEEL_CHANGED);
	message.AddInt64("when", system_time());
	message.AddFloat("be:wheel_delta_x", sign * float(event.wheel.x));
	// Positive is down the page, where the wheel's positive is up.
	message.AddFloat("be:wheel_delta_y", -sign * float(event.wheel.y));
	Deliver(id, &message, true);
}

// SDL sends one event for each file and then a completion. The paths gather in the window's drops
// until that arrives, and go out as a single message.
void SdlBackend::HandleDrop(const SDL_Event& event)
{
	int32 id = IdForSdl(event.drop.windowID);
	auto it = fNative.find(id);
	if (event.type == SDL_DROPFILE && event.drop.file != nullptr) {
		if (it != fNative.end())
			it->second.drops.push_back(event.drop.file);
		// SDL hands over ownership of the name, so it is freed even when no window was found; the
		// list holds its own copy.
		SDL_free(event.drop.file);
	}
	if (event.type != SDL_DROPCOMPLETE || it == fNative.end() || it->second.drops.empty())
		return;
	// SDL gives no drop point; the pointer is where the drop was.
	int gx = 0;
	int gy = 0;
	int wx = 0;
	int wy = 0;
	SDL_GetGlobalMouseState(&gx, &gy);
	SDL_GetWindowPosition(it->second.window, &wx, &wy);
	// Both positions are in screen coordinates: a pointer at 500 over a window at 420 gives 80.
	BPoint where(gx - wx, gy - wy);
	BMessage message(B_SIMPLE_DATA);
	for (const std::string& path : it->second.drops) {
		entry_ref ref;
		if (get_ref_for_path(path.c_str(), &ref) == B_OK)
			message.AddRef("refs", &ref);
	}
	// Emptied so that the next drop does not send these files again.
	it->second.drops.clear();
	message.AddPoint(kDropPointField, where);
	message.SetDropped(BPoint(gx, gy));
	Deliver(id, &message, true);
}

}
