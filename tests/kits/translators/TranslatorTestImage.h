#ifndef LUMO_TRANSLATOR_TEST_IMAGE_H
#define LUMO_TRANSLATOR_TEST_IMAGE_H

// Pictures for the translator tests: made here, written as bitmap streams,
// pushed through a translator and compared channel by channel.

#include <GraphicsDefs.h>
#include <SupportDefs.h>

#include <string>
#include <vector>

class BTranslator;

struct TranslatorTestImage {
	int32 width = 0;
	int32 height = 0;
	color_space space = B_RGB32;
	std::vector<uint8> pixels; // packed rows, 4 bytes a pixel (B, G, R, A) or 1 for B_GRAY8

	int32 PixelBytes() const { return space == B_GRAY8 ? 1 : 4; }
	const uint8* At(int32 x, int32 y) const
	{
		return pixels.data() + (size_t(y) * width + x) * PixelBytes();
	}

	// Smooth gradients, fair to lossy codecs; with alpha for B_RGBA32.
	static TranslatorTestImage Smooth(int32 width, int32 height, color_space space);
	// Seeded noise, which only a lossless codec returns unchanged.
	static TranslatorTestImage Noise(int32 width, int32 height, color_space space, uint32 seed);

	// The picture as a bitmap stream.
	std::string BitmapStream() const;

	// The largest difference of one channel between two pictures of the same
	// size; colour only for B_RGB32 (its fourth byte means nothing), alpha too
	// when both have it. -1 when the sizes differ.
	static int MaxDifference(const TranslatorTestImage& a, const TranslatorTestImage& b);
	// The mean of the same differences, for codecs that trade a few large
	// errors at saturated colours for size; -1 when the sizes differ.
	static double MeanDifference(const TranslatorTestImage& a, const TranslatorTestImage& b);
};

// Translator calls on byte strings. Each returns the translator's status.
class TranslatorRun {
public:
	static status_t Decode(BTranslator& translator, const std::string& file,
		TranslatorTestImage* out);
	static status_t Encode(BTranslator& translator, const TranslatorTestImage& image,
		uint32 type, std::string* file);
	// The type Identify reports, or 0 when it refuses.
	static uint32 Identify(BTranslator& translator, const std::string& file,
		uint32 wantType = 0);

	// ImageMagick's reading of a file as 8-bit RGBA, into a B_RGBA32
	// picture; false when convert is missing or fails.
	static bool ReadWithConvert(const std::string& file, const char* extension,
		TranslatorTestImage* out);
	static bool HaveConvert();

	static std::string ReadFile(const std::string& path);
	static std::string TempPath(const char* extension);
};

#endif
