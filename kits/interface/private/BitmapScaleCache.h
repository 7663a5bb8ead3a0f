#ifndef LUMO_BITMAP_SCALE_CACHE_H
#define LUMO_BITMAP_SCALE_CACHE_H

// Kit-internal: what a bitmap keeps for drawing it scaled: the picture
// halved by 2 x 2 averaging, again and again, and the last scaled
// rendition. Both hold while the bitmap's generation is unchanged.

#include <memory>
#include <mutex>
#include <vector>

#include <Rect.h>

#include "PixelBuffer.h"

// B, G, R, A pixels; premultiplied when `alpha' is set, else A is not
// meaningful.
struct ScaledPixels {
	std::shared_ptr<PixelBuffer> buffer; // none for the bitmap's own pixels
	const uint8* bits = nullptr;
	int32 width = 0;
	int32 height = 0;
	int32 bytesPerRow = 0;
};

class BitmapScaleCache {
public:
	std::mutex lock;

	// The generation the levels were made from.
	uint64 levelsGeneration = 0;
	bool alpha = false;
	// levels[0] is the picture itself in B, G, R, A (the bitmap's own
	// pixels for B_RGB32); each next one half the size of the one before.
	std::vector<ScaledPixels> levels;

	// The last rendition and what it was made of.
	uint64 renditionGeneration = 0;
	BRect renditionSource;
	int32 renditionWidth = 0;
	int32 renditionHeight = 0;
	ScaledPixels rendition;

	void Clear()
	{
		levelsGeneration = 0;
		levels.clear();
		renditionGeneration = 0;
		rendition = ScaledPixels();
	}
};

#endif
