/*
 * Checks the JPEG XL codec through a LibraryTranslator built straight from
 * JxlCodec::Description(), without the roster. Pictures from TranslatorTestImage are saved and
 * read back. Two helpers supply what those saves do not: GrayWithOrientation has libjxl make a
 * file with a chosen orientation, and ClaimedSize puts a bare header together bit by bit with
 * BitWriter. Settings stay on the translator between saves, so a test sets the ones it depends on
 * before it encodes.
 */
#include "TranslatorTestImage.h"

#include <gtest/gtest.h>

#include <TranslatorFormats.h>
#include <JxlCodec.h>

#include <jxl/encode.h>

namespace {

// A lossless grey JPEG XL made with libjxl, with the orientation given.
std::string
GrayWithOrientation(uint32 width, uint32 height, JxlOrientation orientation,
	const std::vector<uint8>& pixels)
{
	JxlEncoder* encoder = JxlEncoderCreate(nullptr);
	JxlBasicInfo info;
	JxlEncoderInitBasicInfo(&info);
	info.xsize = width;
	info.ysize = height;
	info.bits_per_sample = 8;
	info.num_color_channels = 1;
	// Lossless needs the samples kept in their own colour space; otherwise libjxl converts them to
	// XYB, which loses exactness.
	info.uses_original_profile = JXL_TRUE;
	// Only a note in the header: xsize, ysize and the pixels stay as stored, and turning the
	// picture is left to the decoder.
	info.orientation = orientation;
	JxlEncoderSetBasicInfo(encoder, &info);
	JxlColorEncoding color;
	// JXL_TRUE asks for grey, which has to agree with the single colour channel declared above.
	JxlColorEncodingSetToSRGB(&color, JXL_TRUE);
	JxlEncoderSetColorEncoding(encoder, &color);
	JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder, nullptr);
	JxlEncoderSetFrameLossless(settings, JXL_TRUE);
	JxlPixelFormat format{1, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
	JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size());
	// No frame follows, so the output below can run to the end of the file.
	JxlEncoderCloseInput(encoder);
	std::string file(4096, '\0');
	uint8_t* next = reinterpret_cast<uint8_t*>(&file[0]);
	size_t available = file.size();
	// One call has to do: a file of more than 4096 bytes would return JXL_ENC_NEED_MORE_OUTPUT and
	// fail here. Afterwards `available` holds the unused rest, which is cut off.
	EXPECT_EQ(JxlEncoderProcessOutput(encoder, &next, &available), JXL_ENC_SUCCESS);
	file.resize(file.size() - available);
	JxlEncoderDestroy(encoder);
	return file;
}

// Bits of a codestream, least significant first as JPEG XL reads them.
class BitWriter {
public:
	void Write(uint32 value, int bits)
	{
		// After Write(0, 1), Write(2, 2) puts its low bit 0 at position 1 and its high bit 1 at
		// position 2, so the byte is 4 and fBit is 3.
		for (int i = 0; i < bits; i++) {
			// fBit is 0 at the start and after each full byte, so a byte exists before back() is
			// used.
			if (fBit == 0)
				fBytes.push_back(0);
			fBytes.back() |= uint8(((value >> i) & 1) << fBit);
			fBit = (fBit + 1) % 8;
		}
	}
	std::string Bytes() const { return std::string(fBytes.begin(), fBytes.end()); }

private:
	std::vector<uint8> fBytes;
	int fBit = 0;
};

// A bare codestream header claiming width x height (each below 2^18),
// with default metadata and no image data.
std::string
ClaimedSize(uint32 width, uint32 height)
{
	BitWriter bits;
	bits.Write(0xFF, 8);
	bits.Write(0x0A, 8);
	bits.Write(0, 1);          // not small
	bits.Write(2, 2);          // height: 18 bits + 1
	// Sizes are stored less one: 20000 goes in as 19999. A size of 0 would wrap and claim 2^18.
	bits.Write(height - 1, 18);
	bits.Write(0, 3);          // no ratio: the width follows
	bits.Write(2, 2);
	bits.Write(width - 1, 18);
	bits.Write(1, 1);          // all metadata default
	// The header takes 61 bits; these 64 zero bits bring the string to 16 bytes.
	for (int i = 0; i < 8; i++)
		bits.Write(0, 8);
	return bits.Bytes();
}

class JxlTranslatorTest : public ::testing::Test {
protected:
	// GoogleTest builds the fixture anew for each test, so every test has its own translator
	// object.
	LibraryTranslator fTranslator{JxlCodec::Description()};
};

} // namespace

TEST_F(JxlTranslatorTest, RoundTripsLosslessExactlyAndLossyWithinABound)
{
	// Lossless rows use noise and allow no difference at all; lossy rows use a smooth picture with
	// a bound on the mean and on the worst sample.
	const struct {
		bool lossless;
		double distance;
		color_space space;
		bool noise;
		double meanBound;
		int maxBound;
	} cases[] = {
		{true, 0, B_RGB32, true, 0, 0},
		{true, 0, B_RGBA32, true, 0, 0},
		// XYB keeps the mean tight but lets a few saturated pixels stray.
		{false, 1.0, B_RGB32, false, 3, 48},
		{false, 1.0, B_RGBA32, false, 3, 48},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.lossless << " " << c.space);
		fTranslator.Settings().SetValue("lossless", c.lossless);
		fTranslator.Settings().SetValue("distance", c.distance);
		fTranslator.Settings().SetValue("effort", 3);
		TranslatorTestImage original = c.noise
			? TranslatorTestImage::Noise(41, 27, c.space, 11)
			: TranslatorTestImage::Smooth(64, 48, c.space);
		std::string file;
		ASSERT_EQ(TranslatorRun::Encode(fTranslator, original, B_JXL_FORMAT, &file), B_OK);
		EXPECT_EQ(TranslatorRun::Identify(fTranslator, file), uint32(B_JXL_FORMAT));

		TranslatorTestImage decoded;
		ASSERT_EQ(TranslatorRun::Decode(fTranslator, file, &decoded), B_OK);
		EXPECT_EQ(decoded.space, c.space);
		int difference = TranslatorTestImage::MaxDifference(original, decoded);
		// A negative difference means the pictures could not be compared, and it would slip
		// through the upper bound below.
		EXPECT_GE(difference, 0);
		EXPECT_LE(difference, c.maxBound);
		EXPECT_LE(TranslatorTestImage::MeanDifference(original, decoded), c.meanBound);
	}
}

TEST_F(JxlTranslatorTest, DistanceSettingAppliesToTheNextSave)
{
	TranslatorTestImage original = TranslatorTestImage::Noise(64, 64, B_RGB32, 5);
	fTranslator.Settings().SetValue("lossless", 0);
	fTranslator.Settings().SetValue("effort", 3);
	std::string coarse, fine;
	// Both saves use one translator, so a distance remembered from the first would give two files
	// of equal size and fail the comparison. The larger distance is the coarser one.
	fTranslator.Settings().SetValue("distance", 8);
	ASSERT_EQ(TranslatorRun::Encode(fTranslator, original, B_JXL_FORMAT, &coarse), B_OK);
	fTranslator.Settings().SetValue("distance", 0.5);
	ASSERT_EQ(TranslatorRun::Encode(fTranslator, original, B_JXL_FORMAT, &fine), B_OK);
	EXPECT_LT(coarse.size() * 2, fine.size());
}

TEST_F(JxlTranslatorTest, OrientationIsAppliedAndGreyStaysGrey)
{
	// Stored 3 x 2:  A B C / D E F
	const std::vector<uint8> stored = {'A', 'B', 'C', 'D', 'E', 'F'};
	// Quarter turns swap width and height. Clockwise, the left column A, D read from the bottom
	// becomes the top row D, A, which gives DA / EB / FC.
	const struct {
		JxlOrientation orientation;
		int32 width, height;
		const char* upright;
	} cases[] = {
		{JXL_ORIENT_IDENTITY, 3, 2, "ABCDEF"},
		{JXL_ORIENT_FLIP_HORIZONTAL, 3, 2, "CBAFED"},
		{JXL_ORIENT_ROTATE_90_CW, 2, 3, "DAEBFC"},
		{JXL_ORIENT_ROTATE_90_CCW, 2, 3, "CFBEAD"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.orientation);
		TranslatorTestImage decoded;
		ASSERT_EQ(TranslatorRun::Decode(fTranslator,
					  GrayWithOrientation(3, 2, c.orientation, stored), &decoded),
			B_OK);
		// One byte per pixel is what lets the pixels be compared with the letters as a string.
		ASSERT_EQ(decoded.space, B_GRAY8);
		ASSERT_EQ(decoded.width, c.width);
		ASSERT_EQ(decoded.height, c.height);
		EXPECT_EQ(std::string(decoded.pixels.begin(), decoded.pixels.end()), c.upright);
	}
}

TEST_F(JxlTranslatorTest, HugeClaimedSizeAndTruncationFailCleanly)
{
	TranslatorTestImage decoded;
	// That is 400 million pixels, 1.6 GB at four bytes each, claimed by 16 bytes. Either refusal
	// will do.
	status_t status = TranslatorRun::Decode(fTranslator, ClaimedSize(20000, 20000), &decoded);
	EXPECT_TRUE(status == B_NO_MEMORY || status == B_BAD_VALUE) << status;
	// The same header with a size within the limit is only short of data.
	EXPECT_EQ(TranslatorRun::Decode(fTranslator, ClaimedSize(200, 200), &decoded),
		B_ILLEGAL_DATA);

	fTranslator.Settings().SetValue("lossless", 1);
	std::string file;
	ASSERT_EQ(TranslatorRun::Encode(fTranslator, TranslatorTestImage::Smooth(64, 64, B_RGB32),
				  B_JXL_FORMAT, &file),
		B_OK);
	// The cuts leave the bare signature or a few bytes more, half the file, and all but its last
	// byte. A decoder may give a partial picture, but then it must have the full size.
	for (size_t cut : {size_t(2), size_t(12), file.size() / 2, file.size() - 1}) {
		SCOPED_TRACE(cut);
		status = TranslatorRun::Decode(fTranslator, file.substr(0, cut), &decoded);
		if (status == B_OK) {
			EXPECT_EQ(decoded.width, 64);
			EXPECT_EQ(decoded.height, 64);
		}
	}
	// Twelve bytes are too few for even a partial picture, so here success is not accepted.
	EXPECT_NE(TranslatorRun::Decode(fTranslator, file.substr(0, 12), &decoded), B_OK);
}
