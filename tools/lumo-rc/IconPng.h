#ifndef LUMO_RC_ICON_PNG_H
#define LUMO_RC_ICON_PNG_H

#include <string>
#include <vector>

#include <SupportDefs.h>

// Writes straight (non-premultiplied) RGBA pixels, row by row from the top,
// as a PNG file, through the PNG translator of the default roster. On
// failure *error says why.
status_t write_rgba_png(const char* path, int32 width, int32 height, const std::vector<uint8>& rgba,
                        std::string* error);

#endif
