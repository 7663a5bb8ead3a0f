/*
 * Runs the HEIF and AVIF codec through encoding, identification and decoding, and through files it
 * has to refuse. The fixture wraps the codec's description in a translator of its own, and
 * TranslatorRun passes files to and from it as byte strings. libheif is also called directly, to
 * ask which encoders are present and to make small two-coloured files with a chosen orientation.
 * Expectations follow those encoders, so a missing one shortens a list or skips a check instead of
 * failing.
 */
#include "TranslatorTestImage.h"

#include <gtest/gtest.h>

#include <TranslatorFormats.h>
#include <HeifCodec.h>

#include <cstring>

#include <libheif/heif.h>

namespace {

// libheif may deliver the file in several pieces, so each is appended to the std::string that
// heif_context_write hands back as userData.
heif_error
AppendTo(heif_context*, const void* data, size_t size, void* userData)
{
	static_cast<std::string*>(userData)->append(static_cast<const char*>(data), size);
	return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// A HEIF (HEVC) file made with libheif: left half red, right half blue,
// stored with the given orientation.
std::string
HalvesWithOrientation(int width, int height, heif_orientation orientation)
{
	// Callers must first make sure that an HEVC encoder exists, since the results of the libheif
	// calls are not checked here.
	heif_context* context = heif_context_alloc();
	heif_encoder* encoder = nullptr;
	heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
	heif_encoder_set_lossy_quality(encoder, 90);
	heif_image* image = nullptr;
	heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
	heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
	int stride = 0;
	// Rows are addressed by the stride libheif reports, which can exceed width * 3 because of
	// padding.
	uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			uint8_t* p = plane + y * stride + x * 3;
			p[0] = x < width / 2 ? 230 : 20;
			p[1] = 20;
			p[2] = x < width / 2 ? 20 : 230;
		}
	}
	heif_encoding_options* options = heif_encoding_options_alloc();
	// The pixels are drawn unturned; the orientation goes to the encoder as an option, so a
	// decoder has to apply it to show the picture as meant.
	options->image_orientation = orientation;
	heif_context_encode_image(context, image, encoder, options, nullptr);
	std::string file;
	heif_writer writer{1, AppendTo};
	heif_context_write(context, &writer, &file);
	heif_encoding_options_free(options);
	heif_image_release(image);
	heif_encoder_release(encoder);
	heif_context_free(context);
	return file;
}

bool
IsRed(const uint8* bgra)
{
	// Pixels are in B, G, R, A order. The halves are written with 230 and 20, so limits of 150 and
	// 100 leave room for lossy coding.
	return bgra[2] > 150 && bgra[0] < 100;
}

bool
IsBlue(const uint8* bgra)
{
	return bgra[0] > 150 && bgra[2] < 100;
}

class HeifTranslatorTest : public ::testing::Test {
protected:
	LibraryTranslator fTranslator{HeifCodec::Description()};
};

} // namespace

TEST_F(HeifTranslatorTest, WritesTheFormatsItHasEncodersForHeifFirst)
{
	// Comparing whole vectors checks the order too: HEIF, then AVIF, then the bitmap, which is
	// there even without encoders.
	std::vector<uint32> expected;
	if (heif_have_encoder_for_format(heif_compression_HEVC))
		expected.push_back(B_HEIF_FORMAT);
	if (heif_have_encoder_for_format(heif_compression_AV1))
		expected.push_back(B_AVIF_FORMAT);
	expected.push_back(B_TRANSLATOR_BITMAP);
	int32 count = 0;
	const translation_format* formats = fTranslator.OutputFormats(&count);
	std::vector<uint32> types;
	for (int32 i = 0; i < count; i++)
		types.push_back(formats[i].type);
	EXPECT_EQ(types, expected);
}

TEST_F(HeifTranslatorTest, RoundTripsWithinABoundAndIsReadByAnotherDecoder)
{
	const struct {
		uint32 type;
		heif_compression_format compression;
		const char* extension;
		color_space space;
	} cases[] = {
		{B_HEIF_FORMAT, heif_compression_HEVC, ".heic", B_RGB32},
		{B_HEIF_FORMAT, heif_compression_HEVC, ".heic", B_RGBA32},
		{B_AVIF_FORMAT, heif_compression_AV1, ".avif", B_RGB32},
		{B_AVIF_FORMAT, heif_compression_AV1, ".avif", B_RGBA32},
	};
	fTranslator.Settings().SetValue("quality", 90);
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.extension << " " << c.space);
		if (!heif_have_encoder_for_format(c.compression))
			continue;
		// Odd sides: the encoders pad to their block size and libheif crops back.
		TranslatorTestImage original = TranslatorTestImage::Smooth(65, 47, c.space);
		std::string file;
		ASSERT_EQ(TranslatorRun::Encode(fTranslator, original, c.type, &file), B_OK);
		EXPECT_EQ(TranslatorRun::Identify(fTranslator, file), c.type);

		TranslatorTestImage decoded;
		ASSERT_EQ(TranslatorRun::Decode(fTranslator, file, &decoded), B_OK);
		EXPECT_EQ(decoded.space, c.space);
		int difference = TranslatorTestImage::MaxDifference(original, decoded);
		// A negative result would slip past the upper bound alone, so both ends are checked.
		EXPECT_GE(difference, 0);
		EXPECT_LE(difference, 24);

		// ImageMagick's reading of the alpha plane differs; the colours must agree.
		TranslatorTestImage independent;
		// When this returns false the second opinion is left out and the round trip above stands
		// by itself.
		if (TranslatorRun::ReadWithConvert(file, c.extension, &independent)) {
			independent.space = B_RGB32;
			int other = TranslatorTestImage::MaxDifference(original, independent);
			EXPECT_GE(other, 0);
			EXPECT_LE(other, 24);
		}
	}
}

TEST_F(HeifTranslatorTest, RotationOfTheFileIsApplied)
{
	if (!heif_have_encoder_for_format(heif_compression_HEVC))
		GTEST_SKIP() << "no HEVC encoder";
	// Turned clockwise, the left (red) half becomes the top.
	TranslatorTestImage decoded;
	// 64 x 32 becomes 32 x 64 with the colours meeting at y = 32. The samples at y = 8 and 56 lie
	// 24 pixels from that edge, clear of any blur from compression.
	ASSERT_EQ(TranslatorRun::Decode(fTranslator,
				  HalvesWithOrientation(64, 32, heif_orientation_rotate_90_cw), &decoded),
		B_OK);
	ASSERT_EQ(decoded.width, 32);
	ASSERT_EQ(decoded.height, 64);
	EXPECT_TRUE(IsRed(decoded.At(16, 8)));
	EXPECT_TRUE(IsBlue(decoded.At(16, 56)));
	// Mirrored left to right, red is on the right.
	ASSERT_EQ(TranslatorRun::Decode(fTranslator,
				  HalvesWithOrientation(64, 32, heif_orientation_flip_horizontally), &decoded),
		B_OK);
	ASSERT_EQ(decoded.width, 64);
	EXPECT_TRUE(IsBlue(decoded.At(8, 16)));
	EXPECT_TRUE(IsRed(decoded.At(56, 16)));
}

TEST_F(HeifTranslatorTest, HugeClaimedSizeAndTruncationFailCleanly)
{
	if (!heif_have_encoder_for_format(heif_compression_HEVC))
		GTEST_SKIP() << "no HEVC encoder";
	std::string file = HalvesWithOrientation(64, 32, heif_orientation_normal);

	// The images' "ispe" boxes claim 20000 x 20000: refused before decoding.
	std::string huge = file;
	size_t ispe = huge.find("ispe");
	// Without a match the loop would change nothing and the intact file would be decoded instead.
	ASSERT_NE(ispe, std::string::npos);
	for (; ispe != std::string::npos; ispe = huge.find("ispe", ispe + 1)) {
		const uint8 side[4] = {0x00, 0x00, 0x4e, 0x20};
		// Counted from the type name, 4 bytes of name and 4 of version and flags come before the
		// width at 8 and the height at 12. Both are big-endian: 0x4e20 is 20000. Overwriting in
		// place keeps the file's length and offsets unchanged.
		memcpy(&huge[ispe + 8], side, 4);
		memcpy(&huge[ispe + 12], side, 4);
	}
	TranslatorTestImage decoded;
	status_t status = TranslatorRun::Decode(fTranslator, huge, &decoded);
	EXPECT_TRUE(status == B_NO_MEMORY || status == B_BAD_VALUE) << status;

	// Cuts the unaltered file near its start, in the middle and one byte short of its end. The
	// size_t cast gives the list a single element type.
	for (size_t cut : {size_t(16), file.size() / 2, file.size() - 1})
		EXPECT_NE(TranslatorRun::Decode(fTranslator, file.substr(0, cut), &decoded), B_OK);
}
