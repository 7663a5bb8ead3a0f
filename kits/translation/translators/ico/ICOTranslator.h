#ifndef LUMO_ICO_TRANSLATOR_H
#define LUMO_ICO_TRANSLATOR_H

// Windows icons and cursors (ICO, CUR). Of the pictures a file holds, the
// largest is shown, and of those the deepest, judged by the pictures' own
// headers rather than the directory (which says 0 for 256 and is often
// wrong). PNG entries go through the PNG translator as they are; bitmap
// entries through the BMP translator, with the AND mask making pixels
// transparent unless a 32-bit entry carries alpha of its own. Reads only.

#include <ImageTranslator.h>

class ICOTranslator : public ImageTranslator {
public:
	ICOTranslator();

protected:
	status_t IdentifyImage(BPositionIO* source, translator_info* outInfo) override;
	status_t Decode(BPositionIO* source, BPositionIO* destination) override;
};

#endif
