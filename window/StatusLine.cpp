/*
 * Formats a picture's bounds and name as one line of text in the caller's buffer.
 */
#include "StatusLine.h"

#include <cmath>
#include <cstdio>

void StatusLine::Format(char* buffer, size_t size, BRect bitmapBounds, const char* name)
{
	if (buffer == nullptr || size == 0)
		return;
	// Bounds from 0 to 639 give 639, not 640; fractions round up.
	int width = static_cast<int>(std::ceil(bitmapBounds.right - bitmapBounds.left));
	int height = static_cast<int>(std::ceil(bitmapBounds.bottom - bitmapBounds.top));
	snprintf(buffer, size, "Width: %d Height: %d,  File Name: %s ", width, height,
	         name != nullptr ? name : "No File");
}
