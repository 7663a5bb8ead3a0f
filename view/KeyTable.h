#ifndef KEY_TABLE_H
#define KEY_TABLE_H

#include <SupportDefs.h>

// What a key typed into the image view does. Only single-byte characters
// count, and only the byte: modifiers are not looked at, and upper-case
// letters are not in the table.
class KeyTable {
public:
	enum Action {
		kIgnore, // several bytes: nothing at all
		kPassOn, // to BView::KeyDown
		kPrevImage,
		kNextImage,
		kRandomImage,
		kRemoveImage,
		kLeaveModes,
		kScrollLeft,
		kScrollRight,
		kScrollUp,
		kScrollDown,
		kToggleAspect, // posts 'MOas'
		kSettings,     // posts 'MSst'
		kToggleScale,  // posts 'MOsc'
		kSlideShow,    // posts 'MSss'
		kFullScreen,
		kToggleInterface,
		kQuit,
	};

	static Action Lookup(const char* bytes, int32 numBytes);
};

#endif
