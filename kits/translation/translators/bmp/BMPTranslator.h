#ifndef LUMO_BMP_TRANSLATOR_H
#define LUMO_BMP_TRANSLATOR_H

// Windows and OS/2 bitmaps, our own code: 1, 2, 4, 8, 16, 24 and 32 bits,
// RLE4 and RLE8, bit fields (with alpha), top-down rows, OS/2 1.x and 2.x
// headers. Palette images decode to B_RGB32, bit fields with an alpha
// mask to B_RGBA32, in sRGB from the colour space of a version 4 or 5
// header (BMPColorSpace.h). Writes B_RGB32 as 24 bits, B_RGBA32 as 32
// bits with an alpha mask, B_GRAY8 as an 8-bit grey palette, each with a
// version 4 header that says sRGB.

#include <ImageTranslator.h>

class BMPTranslator : public ImageTranslator {
public:
	BMPTranslator();

protected:
	status_t IdentifyImage(BPositionIO* source, translator_info* outInfo) override;
	status_t Decode(BPositionIO* source, BPositionIO* destination) override;
	status_t Encode(BitmapReader& bitmap, uint32 type, BPositionIO* destination) override;
};

#endif
