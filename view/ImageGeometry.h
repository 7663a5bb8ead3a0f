#ifndef IMAGE_GEOMETRY_H
#define IMAGE_GEOMETRY_H

#include <Point.h>
#include <Rect.h>

// Where the image view puts its picture and which black bands surround it.
// Kept apart from the view so the arithmetic can be checked without a window.
class ImageGeometry {
public:
	struct Plan {
		// Fit mode: the rectangle the whole image is scaled into.
		BRect destination;
		// Natural size: the image's top-left corner before the scroll
		// bars' values are subtracted.
		BPoint origin;
		// Filled in this order before the image is drawn; a band that is
		// not a valid rectangle covers nothing.
		BRect bands[4];
		int32 bandCount = 0;
	};

	// Scaled to the view with its aspect ratio kept, centred, with two
	// bands on the free sides.
	static Plan Fit(BRect image, BRect view);
	// At its own size, centred where it is smaller than the view and at
	// the view's scrolled corner where it is larger.
	static Plan Natural(BRect image, BRect view);
};

#endif
