#ifndef LUMO_NETPBM_TRANSLATOR_H
#define LUMO_NETPBM_TRANSLATOR_H

// The Netpbm family, our own code: PBM, PGM and PPM in their plain (P1 to
// P3) and raw (P4 to P6) forms, and PAM (P7) with the GRAYSCALE,
// GRAYSCALE_ALPHA, RGB and RGB_ALPHA tuple types (BLACKANDWHITE too), any
// maxval up to 65535. Of a file holding several pictures, the first.
// Bitmaps and grey maps decode to B_GRAY8, grey with alpha and RGB with
// alpha to B_RGBA32, the rest to B_RGB32.
//
// Writes raw files: 'PNM ' picks the type that keeps the bitmap (PGM for
// B_GRAY8, PAM RGB_ALPHA for a bitmap with alpha, PPM otherwise); 'PPM ',
// 'PGM ', 'PBM ' and 'PAM ' ask for that type.

#include <ImageTranslator.h>

class NetpbmTranslator : public ImageTranslator {
public:
	NetpbmTranslator();

protected:
	status_t IdentifyImage(BPositionIO* source, translator_info* outInfo) override;
	status_t Decode(BPositionIO* source, BPositionIO* destination) override;
	status_t Encode(BitmapReader& bitmap, uint32 type, BPositionIO* destination) override;
};

#endif
