#ifndef LUMO_SVG_TRANSLATOR_H
#define LUMO_SVG_TRANSLATOR_H

// SVG and gzip-compressed SVG through librsvg, drawn into a B_RGBA32
// bitmap at the document's own size (96 dpi), or 1024 pixels on its long
// side when it has none (the view box giving the proportions), scaled
// down to the pixel limit. Nothing outside the file is ever read: the
// document has no base location, so librsvg refuses every reference but
// data: URLs. Reads only.

#include <ImageTranslator.h>

class SVGTranslator : public ImageTranslator {
public:
	SVGTranslator();

	// The long side of a document that gives no size of its own.
	static const int32 kDefaultSide = 1024;

protected:
	status_t IdentifyImage(BPositionIO* source, translator_info* outInfo) override;
	status_t Decode(BPositionIO* source, BPositionIO* destination) override;
};

#endif
