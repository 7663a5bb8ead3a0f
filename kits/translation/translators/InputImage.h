#ifndef LUMO_INPUT_IMAGE_H
#define LUMO_INPUT_IMAGE_H

#include <GraphicsDefs.h>
#include <SupportDefs.h>

#include <cstddef>

// A picture an encoder writes: B_RGB32 or B_RGBA32 rows (B, G, R, A in
// memory, straight alpha), top to bottom. The encoder does not own the bits.
struct InputImage {
	uint32 width = 0;
	uint32 height = 0;
	color_space space = B_RGB32;
	size_t bytesPerRow = 0;
	const uint8* bits = nullptr;

	bool HasAlpha() const { return space == B_RGBA32; }
	const uint8* Row(uint32 y) const { return bits + size_t(y) * bytesPerRow; }
};

#endif
