#ifndef LUMO_GIF_TRANSLATOR_H
#define LUMO_GIF_TRANSLATOR_H

// GIF through giflib, read only: the first frame, placed on the logical
// screen as other viewers show it. B_RGBA32 (straight alpha) when the
// frame has a transparent colour or leaves part of the screen uncovered,
// B_RGB32 otherwise.

#include <ImageTranslator.h>

class GIFTranslator : public ImageTranslator {
public:
	GIFTranslator();

protected:
	status_t IdentifyImage(BPositionIO* source, translator_info* outInfo) override;
	status_t Decode(BPositionIO* source, BPositionIO* destination) override;
};

#endif
