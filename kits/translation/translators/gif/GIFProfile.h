#ifndef LUMO_GIF_PROFILE_H
#define LUMO_GIF_PROFILE_H

// The ICC profile a GIF carries in an ICCRGBG1 application extension, its
// bytes in the extension's sub-blocks (ImageMagick writes one before every
// image). A GIF's colours are all in its palettes, so converting the
// palette's entries before any pixel is drawn puts every pixel in sRGB for
// the price of 256.

#include <memory>
#include <vector>

#include <SupportDefs.h>

class ColorTransform;
struct GifFileType;

class GIFProfile {
public:
	// Whether an extension, given by its code and first block, holds one.
	static bool Opens(int code, const uint8* block);

	// Reads the extension's remaining sub-blocks as the profile, which
	// replaces any met before; one beyond the size limit is dropped. False
	// when giflib fails.
	bool ReadRest(GifFileType* gif);

	// Turns the palette's entries (B, G, R, A) into sRGB, when a profile
	// was met and it is not sRGB's.
	void ConvertPalette(uint8 palette[256][4]);

private:
	std::vector<uint8> fBytes;
	// Made from fBytes when a palette first needs it; null when there is
	// nothing to do.
	std::shared_ptr<const ColorTransform> fTransform;
	bool fTransformMade = false;
};

#endif
