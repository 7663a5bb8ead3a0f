// Feeds arbitrary bytes to the colour transform builder as an ICC profile,
// for every pixel layout a decoder may hand it, and converts a row through
// whatever it accepts.
#include <ColorTransform.h>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const ColorTransform::Layout kLayouts[] = {
	    ColorTransform::kBGRX8,         ColorTransform::kBGRA8,
	    ColorTransform::kGray8,         ColorTransform::kCMYK8,
	    ColorTransform::kInvertedCMYK8, ColorTransform::kRGB16BigEndian,
	    ColorTransform::kRGBA16,        ColorTransform::kGrayAlpha16BigEndian,
	    ColorTransform::kCMYKA8,        ColorTransform::kCMYKA16};
	// Room for 64 pixels of the widest layout, CMYK and alpha in 16 bits.
	uint8 source[64 * 10];
	for (size_t i = 0; i < sizeof(source); i++)
		source[i] = uint8(i * 37);
	uint8 target[64 * 8];
	for (ColorTransform::Layout layout : kLayouts) {
		auto transform = ColorTransform::ForProfile(data, size, layout);
		if (transform != nullptr)
			transform->ConvertRow(source, target, 64);
	}
	return 0;
}
