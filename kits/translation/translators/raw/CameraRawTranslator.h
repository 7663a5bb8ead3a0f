#ifndef LUMO_CAMERA_RAW_TRANSLATOR_H
#define LUMO_CAMERA_RAW_TRANSLATOR_H

// Camera raw files through libraw: DNG, CR2, CR3, CRW, NEF, NRW, ARW, SRF,
// SR2, RAF, ORF, RW2, PEF, SRW, ERF, 3FR, IIQ, MRW, X3F, KDC, DCR, MOS and
// the others it knows. The full picture is developed with the camera's
// white balance into sRGB, 8 bits, and turned upright; sized by the limits
// like any picture. Many raw files are TIFF files too: a translator that
// reads TIFF sees only their preview, so this one rates itself above it
// for the files libraw calls raw. Reads only.

#include <ImageTranslator.h>

class CameraRawTranslator : public ImageTranslator {
public:
	CameraRawTranslator();

protected:
	status_t IdentifyImage(BPositionIO* source, translator_info* outInfo) override;
	status_t Decode(BPositionIO* source, BPositionIO* destination) override;
};

#endif
