#ifndef LUMO_TGA_TRANSLATOR_H
#define LUMO_TGA_TRANSLATOR_H

// Truevision TGA, our own code: colour-mapped, true-colour and grey
// images, raw or run-length encoded, 8, 15, 16, 24 and 32 bits, any of the
// four origins. The format has no signature, so Identify accepts only a
// header whose every field is consistent. Writes B_RGB32 as 24 bits,
// B_RGBA32 as 32 bits with alpha, B_GRAY8 as grey, top row first.

#include <ImageTranslator.h>

class TGATranslator : public ImageTranslator {
public:
	TGATranslator();

protected:
	status_t IdentifyImage(BPositionIO* source, translator_info* outInfo) override;
	status_t Decode(BPositionIO* source, BPositionIO* destination) override;
	status_t Encode(BitmapReader& bitmap, uint32 type, BPositionIO* destination) override;
};

#endif
