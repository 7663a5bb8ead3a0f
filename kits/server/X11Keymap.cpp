#include "X11Keymap.h"

#include <iterator>

namespace lumo {

namespace {

// By Linux input code (linux/input-event-codes.h): the HID usage.
const uint8 kByInputCode[] = {
	0, 41, 30, 31, 32, 33, 34, 35, 36, 37,  // reserved, Esc, 1 ... 8
	38, 39, 45, 46, 42, 43, 20, 26, 8, 21,  // 9, 0, -, =, Backspace, Tab, Q, W, E, R
	23, 28, 24, 12, 18, 19, 47, 48, 40, 224,  // T, Y, U, I, O, P, [, ], Return, left Ctrl
	4, 22, 7, 9, 10, 11, 13, 14, 15, 51,  // A, S, D, F, G, H, J, K, L, ;
	52, 53, 225, 49, 29, 27, 6, 25, 5, 17,  // ', `, left Shift, \, Z, X, C, V, B, N
	16, 54, 55, 56, 229, 85, 226, 44, 57, 58,  // M, ",", ., /, right Shift, keypad *, left Alt, space, Caps Lock, F1
	59, 60, 61, 62, 63, 64, 65, 66, 67, 83,  // F2 ... F10, Num Lock
	71, 95, 96, 97, 86, 92, 93, 94, 87, 89,  // Scroll Lock, keypad 7, 8, 9, -, 4, 5, 6, +, 1
	90, 91, 98, 99, 0, 148, 100, 68, 69, 135,  // keypad 2, 3, 0, ., -, Zenkaku, 102nd, F11, F12, Ro
	146, 147, 138, 136, 139, 140, 88, 228, 84, 70,  // Katakana, Hiragana, Henkan, Kana, Muhenkan, keypad ",", keypad Enter, right Ctrl, keypad /, SysRq
	230, 0, 74, 82, 75, 80, 79, 77, 81, 78,  // right Alt, line feed, Home, Up, Page Up, Left, Right, End, Down, Page Down
	73, 76, 0, 127, 129, 128, 102, 103, 0, 72,  // Insert, Delete, macro, Mute, Volume Down, Volume Up, Power, keypad =, keypad ±, Pause
	0, 133, 144, 145, 137, 227, 231, 101,  // scale, keypad ",", Hangeul, Hanja, Yen, left Meta, right Meta, Compose
};

}

int32 X11Keymap::Scancode(unsigned int keycode)
{
	if (keycode < 8 || keycode - 8 >= std::size(kByInputCode))
		return 0;
	return kByInputCode[keycode - 8];
}

}
