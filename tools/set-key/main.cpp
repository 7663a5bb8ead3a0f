// Binds keysyms to a key of the X display's keyboard, for the real-window
// tests: a layout with a dead key, as a user's keyboard has it, without a
// layout database the test's X server may lack.
//
//   set-key KEYCODE KEYSYM...    (the key's levels, plain first)

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
	if (argc < 3) {
		std::fprintf(stderr, "usage: set-key KEYCODE KEYSYM...\n");
		return 2;
	}
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr) {
		std::fprintf(stderr, "set-key: cannot open the display\n");
		return 1;
	}
	int keycode = std::atoi(argv[1]);
	std::vector<KeySym> syms;
	for (int i = 2; i < argc; i++) {
		KeySym sym = XStringToKeysym(argv[i]);
		if (sym == NoSymbol) {
			std::fprintf(stderr, "set-key: no keysym %s\n", argv[i]);
			return 2;
		}
		syms.push_back(sym);
	}
	XChangeKeyboardMapping(display, keycode, int(syms.size()), syms.data(), 1);
	XSync(display, False);
	XCloseDisplay(display);
	return 0;
}
