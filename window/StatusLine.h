#ifndef STATUS_LINE_H
#define STATUS_LINE_H

#include <Rect.h>
#include <SupportDefs.h>

#include <cstddef>

// The status bar's line: the shown image's extents and its file name.
class StatusLine {
public:
	static constexpr size_t kBufferSize = 1024;

	// Writes at most size bytes, the terminating null included; a longer
	// line is cut. A null name reads "No File".
	static void Format(char* buffer, size_t size, BRect bitmapBounds, const char* name);
};

#endif
