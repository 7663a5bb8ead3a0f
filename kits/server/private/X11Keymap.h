#ifndef LUMO_X11_KEYMAP_H
#define LUMO_X11_KEYMAP_H

// Kit-internal: the key numbers the X11 backend's key messages carry. They
// are those the SDL backend's carry (SDL's scancodes, the USB HID usage
// numbers of the keys), so that a key is the same number on either
// backend: an X server on evdev numbers a key by its Linux input code plus
// 8, which maps to them by a table.

#include <SupportDefs.h>

namespace lumo {

class X11Keymap {
public:
	// The HID usage of the key with this X key code, 0 for one unknown.
	static int32 Scancode(unsigned int keycode);
};

}

#endif
