#ifndef LUMO_RC_PNG_WRITER_H
#define LUMO_RC_PNG_WRITER_H

#include <vector>

#include <SupportDefs.h>

// Writes straight (non-premultiplied) RGBA pixels, row by row from the top,
// as a PNG file. The image data is stored uncompressed: icons are tiny and
// the tool then needs no compression library.
status_t write_rgba_png(const char* path, int32 width, int32 height,
	const std::vector<uint8>& rgba);

#endif
