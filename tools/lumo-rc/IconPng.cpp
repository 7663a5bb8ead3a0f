/*
 * Turns RGBA pixels into a PNG file without encoding PNG itself. The pixels are reordered into an
 * in-memory translator bitmap stream, the default roster translates that stream to PNG in a second
 * memory buffer, and the buffer is then saved. The target file is not opened until the translation
 * has succeeded.
 */
#include "IconPng.h"

#include <cstdio>
#include <cstring>

#include <DataIO.h>
#include <OS.h>
#include <SafeFile.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

status_t write_rgba_png(const char* path, int32 width, int32 height, const std::vector<uint8>& rgba,
                        std::string* error)
{
	// The factors are widened to size_t before multiplying, so a large width and height cannot
	// overflow int32 and match by accident.
	if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) {
		*error = "the icon's pixels do not fill its size";
		return B_BAD_VALUE;
	}
	// The bitmap stream holds B, G, R, A bytes.
	TranslatorBitmap header{B_TRANSLATOR_BITMAP, BRect(0, 0, width - 1, height - 1),
	                        uint32(width) * 4, B_RGBA32, uint32(rgba.size())};
	std::vector<uint8> stream(B_TRANSLATOR_BITMAP_HEADER_SIZE + rgba.size());
	translator_bitmap_to_stream(header, stream.data());
	uint8* pixels = stream.data() + B_TRANSLATOR_BITMAP_HEADER_SIZE;
	// Red and blue trade places: R, G, B, A = 1, 2, 3, 4 becomes 3, 2, 1, 4.
	for (size_t i = 0; i < rgba.size(); i += 4) {
		pixels[i] = rgba[i + 2];
		pixels[i + 1] = rgba[i + 1];
		pixels[i + 2] = rgba[i];
		pixels[i + 3] = rgba[i + 3];
	}

	BMemoryIO source(stream.data(), stream.size());
	BMallocIO png;
	status_t status =
	    BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &png, B_PNG_FORMAT);
	if (status != B_OK) {
		*error =
		    "the PNG translator could not write the icon (status " + std::to_string(status) + ")";
		return status;
	}

	// A failed write never leaves half an icon in the old one's place.
	BSafeFile file(path);
	status = file.InitCheck();
	if (status == B_OK) {
		ssize_t written = file.WriteAt(0, png.Buffer(), png.BufferLength());
		status = written < 0 ? status_t(written) : file.Commit();
	}
	if (status != B_OK) {
		*error = std::string(path) + ": " + kits_strerror(status);
		return status;
	}
	return B_OK;
}
