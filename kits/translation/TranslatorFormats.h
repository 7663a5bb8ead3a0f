#ifndef LUMO_TRANSLATOR_FORMATS_H
#define LUMO_TRANSLATOR_FORMATS_H

// Format codes and the bitmap stream every image translator speaks.

#include <GraphicsDefs.h>
#include <Rect.h>
#include <SupportDefs.h>

enum {
	// The group of all images, and the format of the bitmap stream below.
	B_TRANSLATOR_BITMAP = 'bits',
	B_TRANSLATOR_ANY_TYPE = 0,
};

// Each translator's own format code.
enum {
	B_JPEG_FORMAT = 'JPEG',
	B_PNG_FORMAT = 'PNG ',
	B_GIF_FORMAT = 'GIF ',
	B_BMP_FORMAT = 'BMP ',
	B_TGA_FORMAT = 'TGA ',
	B_TIFF_FORMAT = 'TIFF',
	B_WEBP_FORMAT = 'WEBP',
	B_HEIF_FORMAT = 'HEIF',
	B_AVIF_FORMAT = 'AVIF',
	B_JXL_FORMAT = 'JXL ',
	B_PNM_FORMAT = 'PNM ', // any of the Netpbm formats below, chosen by the picture
	B_PPM_FORMAT = 'PPM ',
	B_PGM_FORMAT = 'PGM ',
	B_PBM_FORMAT = 'PBM ',
	B_PAM_FORMAT = 'PAM ',
	B_QOI_FORMAT = 'QOI ',
	B_ICO_FORMAT = 'ICO ',
	B_CUR_FORMAT = 'CUR ',
	B_JP2_FORMAT = 'JP2 ',
	B_J2K_FORMAT = 'J2K ',
	B_SVG_FORMAT = 'SVG ',
	B_SVGZ_FORMAT = 'SVGZ',
	B_CAMERA_RAW_FORMAT = 'RAW ',
};

// The bitmap stream: this 32-byte header, then dataSize bytes of pixel rows,
// top row first, rowBytes each, in the memory layout of colorSpace (see
// GraphicsDefs.h: B_RGB32 and B_RGBA32 are B, G, R, A bytes; alpha is
// straight, not premultiplied).
//
// On the wire every header field is big-endian: magic, the four floats of
// bounds (IEEE 754 single, as their bit patterns), rowBytes, colorSpace and
// dataSize, each 4 bytes in that order. The struct holds the values in the
// machine's order; use the functions below to convert, never memcpy the
// struct onto a stream.
struct TranslatorBitmap {
	uint32 magic; // B_TRANSLATOR_BITMAP
	BRect bounds; // (0, 0, width - 1, height - 1)
	uint32 rowBytes;
	color_space colors;
	uint32 dataSize; // rowBytes * height
};

#define B_TRANSLATOR_BITMAP_HEADER_SIZE 32

// Writes header into out[0..31] in stream order.
void translator_bitmap_to_stream(const TranslatorBitmap& header, uint8* out);
// Reads out[0..31]; false when the magic is wrong or the fields disagree
// (bad bounds, rowBytes too small for the width, dataSize != rowBytes *
// height, or an image too large to hold: see translator_check_size).
bool translator_bitmap_from_stream(const uint8* in, TranslatorBitmap* header);

// The limits every decoder checks from the file's header before it
// allocates: B_BAD_VALUE for a zero or negative side, B_NO_MEMORY for more
// than the pixel limit (2^28 pixels unless lowered) or a decoded size the
// machine cannot hold. All 64-bit.
#define B_TRANSLATOR_MAX_PIXELS (int64(1) << 28)
status_t translator_check_size(int64 width, int64 height, int64 bytesPerPixel);

// The pixel limit translator_check_size applies, for the whole process:
// between one pixel and 2^28. The fuzz targets lower it so
// that a header claiming a huge canvas is refused at once instead of
// costing each execution a gigabyte to allocate and fill.
int64 translator_pixel_limit();
void translator_set_pixel_limit(int64 pixels);

#endif
