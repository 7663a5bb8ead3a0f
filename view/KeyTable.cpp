/*
 * Turns one typed byte into the action that the view's KeyDown then carries out; no state is kept,
 * so a byte means the same in each view mode.
 */
#include "KeyTable.h"

#include <InterfaceDefs.h>

KeyTable::Action KeyTable::Lookup(const char* bytes, int32 numBytes)
{
	// A non-ASCII character arrives as several UTF-8 bytes and ends here, before its first byte is
	// looked up.
	if (bytes == nullptr || numBytes != 1)
		return kIgnore;
	switch (static_cast<uint8>(bytes[0])) {
		case B_BACKSPACE:
			return kPrevImage;
		case B_ESCAPE:
			return kLeaveModes;
		case B_LEFT_ARROW:
			return kScrollLeft;
		case B_RIGHT_ARROW:
			return kScrollRight;
		case B_UP_ARROW:
			return kScrollUp;
		case B_DOWN_ARROW:
			return kScrollDown;
		case B_SPACE:
			return kNextImage;
		case '-':
			return kRemoveImage;
		case 'a':
			return kToggleAspect;
		case 'e':
			return kSettings;
		case 'f':
			return kFullScreen;
		case 'i':
			return kToggleInterface;
		case 'l':
			return kToggleScale;
		case 'q':
		case 'x':
			return kQuit;
		case 'r':
			return kRandomImage;
		case 't':
			return kSlideShow;
		default:
			return kPassOn;
	}
}
