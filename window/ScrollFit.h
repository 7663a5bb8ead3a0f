#ifndef SCROLL_FIT_H
#define SCROLL_FIT_H

#include <SupportDefs.h>

// How the main window's scroll bars are set for an image at natural size.
// Sizes are extents (right - left), one less than the pixel counts.
class ScrollFit {
public:
	struct Bar {
		float proportion;
		float rangeMax; // the range is 0 .. rangeMax
		float smallStep;
		float largeStep;
	};

	// The scroll bars' thickness.
	static constexpr float kBarThickness = 14;

	// window: the window's bounds extents; menuHeight, statusHeight: the
	// menu bar's and the status bar's bounds heights; image: the bitmap's
	// bounds extents.
	ScrollFit(float windowWidth, float windowHeight, float menuHeight, float statusHeight,
	          float imageWidth, float imageHeight);

	Bar horizontal;
	Bar vertical;
};

#endif
