// Input of the X11 backend: keys, text, the mouse and the keyboard focus,
// turned into the messages the windows expect, as the SDL backend makes
// them.
//
// Text comes from the input method once it is open (Compose sequences and
// dead keys), and from the key's own symbol before that: the input method
// opens only after the first picture is on the screen, since opening it
// compiles the locale's Compose table, which costs the launch up to 17 ms
// where Xlib keeps no cache of it (for root always).

#include "X11Backend.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <AppDefs.h>
#include <Message.h>
#include <OS.h>

#include "X11Keymap.h"

namespace lumo {

namespace {

// Clicks of one button this close in time and place count as one more.
const bigtime_t kDoubleClickTime = 500000;
const float kDoubleClickRadius = 32;
// How long the keyboard may take to go from one of our windows to another
// (a menu that opens takes it from the window below).
const bigtime_t kFocusMoveTime = 200000;

uint32 Modifiers(unsigned int state)
{
	uint32 modifiers = 0;
	if (state & ShiftMask)
		modifiers |= B_SHIFT_KEY;
	// Ctrl is the command key.
	if (state & ControlMask)
		modifiers |= B_COMMAND_KEY;
	if (state & Mod1Mask)
		modifiers |= B_OPTION_KEY;
	if (state & Mod4Mask)
		modifiers |= B_MENU_KEY;
	if (state & LockMask)
		modifiers |= B_CAPS_LOCK;
	if (state & Mod2Mask)
		modifiers |= B_NUM_LOCK;
	return modifiers;
}

uint32 Buttons(unsigned int state)
{
	uint32 buttons = 0;
	if (state & Button1Mask)
		buttons |= B_PRIMARY_MOUSE_BUTTON;
	if (state & Button3Mask)
		buttons |= B_SECONDARY_MOUSE_BUTTON;
	if (state & Button2Mask)
		buttons |= B_TERTIARY_MOUSE_BUTTON;
	return buttons;
}

unsigned int ButtonMask(unsigned int button)
{
	switch (button) {
		case 1:
			return Button1Mask;
		case 2:
			return Button2Mask;
		case 3:
			return Button3Mask;
		default:
			return 0;
	}
}

// The byte a key that types no text sends, or 0; `raw` is the key's
// character where it has one below 0x80 (Return's is '\r').
char SpecialKeyByte(KeySym sym, int32* raw)
{
	*raw = 0;
	switch (sym) {
		case XK_BackSpace:
			*raw = 0x08;
			return B_BACKSPACE;
		case XK_Tab:
		case XK_ISO_Left_Tab:
			*raw = 0x09;
			return B_TAB;
		case XK_Return:
			*raw = 0x0d;
			return B_ENTER;
		case XK_KP_Enter:
			return B_ENTER;
		case XK_Escape:
			*raw = 0x1b;
			return B_ESCAPE;
		case XK_Left:
			return B_LEFT_ARROW;
		case XK_Right:
			return B_RIGHT_ARROW;
		case XK_Up:
			return B_UP_ARROW;
		case XK_Down:
			return B_DOWN_ARROW;
		case XK_Delete:
			*raw = 0x7f;
			return B_DELETE;
		case XK_Home:
			return B_HOME;
		case XK_End:
			return B_END;
		case XK_Page_Up:
			return B_PAGE_UP;
		case XK_Page_Down:
			return B_PAGE_DOWN;
		case XK_Insert:
			return B_INSERT;
		default:
			if (sym >= XK_F1 && sym <= XK_F12)
				return B_FUNCTION_KEY;
			return 0;
	}
}

void AppendUtf8(std::string* text, uint32 c)
{
	if (c < 0x80) {
		text->push_back(char(c));
	} else if (c < 0x800) {
		text->push_back(char(0xc0 | (c >> 6)));
		text->push_back(char(0x80 | (c & 0x3f)));
	} else if (c < 0x10000) {
		text->push_back(char(0xe0 | (c >> 12)));
		text->push_back(char(0x80 | ((c >> 6) & 0x3f)));
		text->push_back(char(0x80 | (c & 0x3f)));
	} else if (c < 0x110000) {
		text->push_back(char(0xf0 | (c >> 18)));
		text->push_back(char(0x80 | ((c >> 12) & 0x3f)));
		text->push_back(char(0x80 | ((c >> 6) & 0x3f)));
		text->push_back(char(0x80 | (c & 0x3f)));
	}
}

// The text a key press types without an input method: the character of
// the symbol it has with its modifiers, for Latin-1 and Unicode symbols.
std::string TextWithoutInputMethod(XKeyEvent& event)
{
	char bytes[32];
	KeySym sym = NoSymbol;
	int length = XLookupString(&event, bytes, sizeof(bytes), &sym, nullptr);
	std::string text;
	if (sym >= 0x20 && sym <= 0xff && sym != 0x7f)
		AppendUtf8(&text, uint32(sym));
	else if ((sym & 0xff000000) == 0x01000000)
		AppendUtf8(&text, uint32(sym & 0x00ffffff));
	else if (length == 1 && uint8(bytes[0]) >= 0x20 && uint8(bytes[0]) < 0x7f)
		text.assign(bytes, 1);
	return text;
}

}

// An input method server (XMODIFIERS=@im=ibus, fcitx...) or a Compose file
// of the user's own may act on any key: the input method is opened as soon
// as the launch allows.
static bool InputMethodWantedFromStart()
{
	const char* modifiers = std::getenv("XMODIFIERS");
	if (modifiers != nullptr) {
		const char* im = std::strstr(modifiers, "@im=");
		if (im != nullptr) {
			std::string name(im + 4, std::strcspn(im + 4, "@"));
			if (!name.empty() && name != "none")
				return true;
		}
	}
	const char* composeFile = std::getenv("XCOMPOSEFILE");
	if (composeFile != nullptr && composeFile[0] != '\0')
		return true;
	const char* home = std::getenv("HOME");
	return home != nullptr && home[0] == '/'
		&& access((std::string(home) + "/.XCompose").c_str(), F_OK) == 0;
}

// Whether the locales' Compose tables may have sequences that begin with
// the key: the Compose key, dead keys, and the letters of other scripts
// than Latin-1 (Arabic and Khmer keys type ligatures through the table,
// the Amharic table begins sequences with ASCII keys of its layout). No
// table begins one with ASCII alone, Latin-1, a currency sign, or a
// keypad, cursor, function, modifier or vendor key.
static bool BeginsComposing(KeySym sym)
{
	if (sym == XK_Multi_key)
		return true;
	if (sym >= 0xfe50 && sym <= 0xfe9f)  // dead keys
		return true;
	if (sym >= 0x100 && sym < 0x20a0)  // the legacy sets of other scripts
		return true;
	return sym >= 0x01000100 && sym <= 0x0110ffff;  // Unicode beyond Latin-1
}

bool X11Backend::KeyboardCanCompose()
{
	int first = 0;
	int last = 0;
	XDisplayKeycodes(fDisplay, &first, &last);
	int perKey = 0;
	KeySym* map = XGetKeyboardMapping(fDisplay, KeyCode(first), last - first + 1, &perKey);
	if (map == nullptr)
		return false;
	bool can = false;
	for (int i = 0; i < (last - first + 1) * perKey && !can; i++)
		can = BeginsComposing(map[i]);
	XFree(map);
	return can;
}

bool X11Backend::KeyCanCompose(XEvent& press)
{
	// Every column: plain, shifted and with AltGr, of both groups.
	for (int column = 0; column < 6; column++) {
		if (BeginsComposing(XLookupKeysym(&press.xkey, column)))
			return true;
	}
	return false;
}

void X11Backend::OpenInputMethodOnce()
{
	fInputMethodTried = true;
	OpenInputMethod(!InputMethodWantedFromStart());
}

void X11Backend::SetUpKeyboard()
{
	// Key repeats come as presses alone, not as releases and presses.
	Bool supported = False;
	XkbSetDetectableAutoRepeat(fDisplay, True, &supported);
	// Without a server or a Compose file of the user's, the input method
	// is Xlib's own, which only composes: a keyboard without a key that
	// begins a sequence does not need its table (half a megabyte on the
	// heap for a UTF-8 locale) until such a key is pressed.
	if (!fInputMethodTried && (InputMethodWantedFromStart() || KeyboardCanCompose()))
		OpenInputMethodOnce();
}

void X11Backend::OpenInputMethod(bool ownOnly)
{
	// The input method follows the user's locale, which the program may
	// not have taken; it is taken for the opening only.
	const char* previous = std::setlocale(LC_CTYPE, nullptr);
	std::string saved = previous != nullptr ? previous : "C";
	std::setlocale(LC_CTYPE, "");
	if (XSupportsLocale()) {
		// Looking for a server asks the X server and waits for its answer;
		// with no server named there is none to look for.
		XSetLocaleModifiers(ownOnly ? "@im=none" : "");
		fInputMethod = XOpenIM(fDisplay, nullptr, nullptr, nullptr);
		if (fInputMethod == nullptr && !ownOnly) {
			// The user's named input method is not running: Xlib's own then.
			XSetLocaleModifiers("@im=none");
			fInputMethod = XOpenIM(fDisplay, nullptr, nullptr, nullptr);
		}
	}
	std::setlocale(LC_CTYPE, saved.c_str());
	if (fInputMethod == nullptr)
		return;
	for (auto& [id, native] : fNative) {
		native.inputContext = XCreateIC(fInputMethod, XNInputStyle,
			XIMPreeditNothing | XIMStatusNothing, XNClientWindow, native.window, XNFocusWindow,
			native.window, nullptr);
		if (native.inputContext != nullptr && fFocus == id)
			XSetICFocus(native.inputContext);
	}
}

void X11Backend::CloseInputMethod()
{
	for (auto& [id, native] : fNative) {
		if (native.inputContext != nullptr)
			XDestroyIC(native.inputContext);
		native.inputContext = nullptr;
	}
	if (fInputMethod != nullptr)
		XCloseIM(fInputMethod);
	fInputMethod = nullptr;
}

void X11Backend::HandleKey(int32 id, Native& native, XEvent& event)
{
	XKeyEvent& key = event.xkey;
	bool down = event.type == KeyPress;
	unsigned int keycode = key.keycode;
	bool repeat = false;
	if (down) {
		repeat = keycode != 0 && keycode < 256 && fKeyDown[keycode];
		if (keycode < 256)
			fKeyDown[keycode] = true;
	} else {
		// Without detectable auto-repeat, a held key sends a release and a
		// press of the same moment for each repeat: the release is none.
		if (XEventsQueued(fDisplay, QueuedAfterReading) > 0) {
			XEvent next;
			XPeekEvent(fDisplay, &next);
			if (next.type == KeyPress && next.xkey.keycode == keycode && next.xkey.time == key.time)
				return;
		}
		if (keycode < 256)
			fKeyDown[keycode] = false;
	}
	uint32 modifiers = Modifiers(key.state);
	// The key's own symbol, as it is without Shift: 'a' for A.
	KeySym sym = keycode != 0 ? XLookupKeysym(&key, 0) : NoSymbol;
	int32 raw = 0;
	char bytes[2] = {SpecialKeyByte(sym, &raw), '\0'};
	bool typed = false;
	if (bytes[0] == 0) {
		// Printable keys arrive as text, except with Ctrl, which types none.
		bool printable = sym >= 0x20 && sym < 0x7f;
		if (printable && ((modifiers & B_COMMAND_KEY) != 0 || !down)) {
			char c = char(sym);
			if ((modifiers & B_SHIFT_KEY) != 0 && c >= 'a' && c <= 'z')
				c = char(c - 'a' + 'A');
			bytes[0] = c;
			raw = int32(sym);
			typed = down;
		}
	}
	if (bytes[0] != 0) {
		BMessage message;
		make_key_message(&message, down ? B_KEY_DOWN : B_KEY_UP, bytes, modifiers,
			X11Keymap::Scancode(keycode), raw);
		if (repeat)
			message.AddInt32("be:key_repeat", 1);
		Deliver(id, &message, true);
	}
	// What the press types, unless Ctrl made it a command.
	if (!down || typed)
		return;
	std::string text;
	if (native.inputContext != nullptr) {
		char buffer[64];
		KeySym ignored = NoSymbol;
		Status status = 0;
		int length = Xutf8LookupString(
			native.inputContext, &key, buffer, sizeof(buffer), &ignored, &status);
		if (status == XBufferOverflow) {
			std::string larger(size_t(length), '\0');
			length = Xutf8LookupString(
				native.inputContext, &key, larger.data(), length, &ignored, &status);
			text.assign(larger.data(), size_t(std::max(0, length)));
		} else if (status == XLookupChars || status == XLookupBoth) {
			text.assign(buffer, size_t(std::max(0, length)));
		}
	} else {
		text = TextWithoutInputMethod(key);
	}
	// Control characters are keys, not text.
	if (text.empty() || uint8(text[0]) < 0x20 || text[0] == 0x7f)
		return;
	// One message for each character, as each was typed.
	size_t at = 0;
	while (at < text.size()) {
		size_t length = 1;
		while (at + length < text.size() && (uint8(text[at + length]) & 0xc0) == 0x80)
			length++;
		std::string character = text.substr(at, length);
		int32 rawChar = uint8(character[0]) < 0x80 ? uint8(character[0]) : 0;
		if (rawChar >= 'A' && rawChar <= 'Z')
			rawChar = rawChar - 'A' + 'a';
		BMessage message;
		make_key_message(&message, B_KEY_DOWN, character.c_str(), modifiers, 0, rawChar);
		Deliver(id, &message, true);
		at += length;
	}
}

void X11Backend::HandleButton(int32 id, XEvent& event)
{
	const XButtonEvent& button = event.xbutton;
	bool down = event.type == ButtonPress;
	if (button.button >= 4 && button.button <= 7) {
		// Wheel clicks come as presses and releases of buttons 4 to 7.
		if (!down)
			return;
		float dx = button.button == 6 ? -1.0f : button.button == 7 ? 1.0f : 0.0f;
		// Positive is down the page.
		float dy = button.button == 4 ? -1.0f : button.button == 5 ? 1.0f : 0.0f;
		BMessage message(B_MOUSE_WHEEL_CHANGED);
		message.AddInt64("when", system_time());
		message.AddFloat("be:wheel_delta_x", dx);
		message.AddFloat("be:wheel_delta_y", dy);
		Deliver(id, &message, true);
		return;
	}
	// The state is the one before the event.
	unsigned int state = button.state ^ ButtonMask(button.button);
	uint32 buttons = Buttons(state);
	BPoint where(button.x, button.y);
	NoteMouse(id, where, buttons);
	BMessage message(down ? B_MOUSE_DOWN : B_MOUSE_UP);
	message.AddInt64("when", system_time());
	message.AddPoint("where", where);
	message.AddInt32("buttons", int32(buttons));
	message.AddInt32("modifiers", int32(Modifiers(button.state)));
	if (down) {
		bigtime_t now = system_time();
		if (button.button != fLastClickButton || now - fLastClickAt >= kDoubleClickTime
			|| std::abs(where.x - fLastClickWhere.x) > kDoubleClickRadius
			|| std::abs(where.y - fLastClickWhere.y) > kDoubleClickRadius)
			fClicks = 0;
		fLastClickButton = button.button;
		fLastClickAt = now;
		fLastClickWhere = where;
		if (fClicks < 255)
			fClicks++;
		message.AddInt32("clicks", fClicks);
	}
	Deliver(id, &message, true);
}

void X11Backend::HandleMotion(int32 id, XEvent& event)
{
	const XMotionEvent& motion = event.xmotion;
	BPoint where(motion.x, motion.y);
	uint32 buttons = Buttons(motion.state);
	NoteMouse(id, where, buttons);
	BMessage message(B_MOUSE_MOVED);
	message.AddInt64("when", system_time());
	message.AddPoint("where", where);
	message.AddInt32("buttons", int32(buttons));
	message.AddInt32("modifiers", int32(Modifiers(motion.state)));
	Deliver(id, &message, true);
}

void X11Backend::HandleCrossing(int32 id, Native& native, XEvent& event)
{
	const XCrossingEvent& crossing = event.xcrossing;
	// The pointer's way in and out is a move like any other.
	if (crossing.mode == NotifyNormal) {
		XEvent motion = {};
		motion.xmotion.type = MotionNotify;
		motion.xmotion.window = crossing.window;
		motion.xmotion.x = crossing.x;
		motion.xmotion.y = crossing.y;
		motion.xmotion.state = crossing.state;
		HandleMotion(id, motion);
	}
	// Without a window manager nothing gives a window the keyboard: the
	// one under the pointer takes it when no window of ours has it.
	if (event.type == EnterNotify && fFocus < 0 && native.mapped
		&& system_time() - fFocusLostAt > kFocusMoveTime)
		XSetInputFocus(fDisplay, native.window, RevertToParent, CurrentTime);
}

void X11Backend::HandleFocus(int32 id, Native& native, XEvent& event)
{
	const XFocusChangeEvent& focus = event.xfocus;
	// A grab taking the keyboard for a moment (a global hot key), or the
	// focus moving within the window, is no change of the window's.
	if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab || focus.detail == NotifyInferior
		|| focus.detail == NotifyPointer)
		return;
	bool active = event.type == FocusIn;
	if (active) {
		fFocus = id;
	} else if (fFocus == id) {
		fFocus = -1;
		fFocusLostAt = system_time();
	}
	if (native.inputContext != nullptr) {
		if (active)
			XSetICFocus(native.inputContext);
		else
			XUnsetICFocus(native.inputContext);
	}
	BMessage message(B_WINDOW_ACTIVATED);
	message.AddBool("active", active);
	Deliver(id, &message, false);
}

}
