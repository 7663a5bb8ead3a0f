#ifndef LUMO_QOI_TRANSLATOR_H
#define LUMO_QOI_TRANSLATOR_H

// The Quite OK Image format. Our own decoder, straight into the bitmap's
// rows, which tells a file cut short (an error: the format has no partial
// pictures) from a whole one; the reference encoder (libqoi) writes.
// Three channels decode to B_RGB32, four to B_RGBA32; a bitmap with alpha
// is written with four channels, others with three.

#include <ImageTranslator.h>

class QOITranslator : public ImageTranslator {
public:
	QOITranslator();

protected:
	status_t IdentifyImage(BPositionIO* source, translator_info* outInfo) override;
	status_t Decode(BPositionIO* source, BPositionIO* destination) override;
	status_t Encode(BitmapReader& bitmap, uint32 type, BPositionIO* destination) override;
};

#endif
