#ifndef LUMO_JPEG2000_TRANSLATOR_H
#define LUMO_JPEG2000_TRANSLATOR_H

// JPEG 2000 through openjpeg: JP2 files and bare J2K codestreams. Grey
// decodes to B_GRAY8, grey or colour with an alpha channel to B_RGBA32,
// the rest to B_RGB32; samples of any precision are scaled to 8 bits,
// subsampled components drawn at full size, sYCC and CMYK turned into
// RGB. Writes lossless JP2 (the own format) or J2K from B_GRAY8, B_RGB32
// and B_RGBA32 bitmaps.

#include <ImageTranslator.h>

class JPEG2000Translator : public ImageTranslator {
public:
	JPEG2000Translator();

protected:
	status_t IdentifyImage(BPositionIO* source, translator_info* outInfo) override;
	status_t Decode(BPositionIO* source, BPositionIO* destination) override;
	status_t Encode(BitmapReader& bitmap, uint32 type, BPositionIO* destination) override;
};

#endif
