// The writer turns rows into sRGB as a decoder hands them over: rows in
// order go to the thread pool in bands while the decoder goes on. Whatever
// the road (straight into the bitmap, out through a stream, turned
// upright, rows in any order, a file cut short, a decoder that gives up),
// what comes out is what converting each row on its own gives.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <lcms2.h>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <BitmapWriter.h>
#include <ColorTransform.h>
#include <DataIO.h>
#include <ThreadPool.h>

#include "PoolKeptBusy.h"

namespace {

// Wide enough for several pieces of a row, odd so that a row ends off the
// two-pixel step, tall enough for several bands and a last short one.
const int32 kWidth = 257;
const int32 kHeight = 300;

std::shared_ptr<const ColorTransform> displayP3()
{
	const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
	cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
	cmsToneCurve* curves[3] = {curve, curve, curve};
	cmsCIExyY white = {0.3127, 0.3290, 1};
	cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
	cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
	cmsFreeToneCurve(curve);
	cmsUInt32Number size = 0;
	cmsSaveProfileToMem(profile, nullptr, &size);
	std::vector<uint8> bytes(size);
	cmsSaveProfileToMem(profile, bytes.data(), &size);
	cmsCloseProfile(profile);
	return ColorTransform::ForProfile(bytes.data(), bytes.size(), ColorTransform::kBGRX8);
}

// Rows of B, G, R, X as a decoder stores them: every value somewhere.
std::vector<uint8> storedPicture()
{
	std::vector<uint8> pixels(size_t(kWidth) * kHeight * 4);
	for (int32 y = 0; y < kHeight; y++) {
		for (int32 x = 0; x < kWidth; x++) {
			uint8* p = pixels.data() + (size_t(y) * kWidth + x) * 4;
			p[0] = uint8(x * 7 + y);
			p[1] = uint8(x + y * 3);
			p[2] = uint8(x * y);
			p[3] = 255;
		}
	}
	return pixels;
}

const uint8* storedRow(const std::vector<uint8>& pixels, int32 y)
{
	return pixels.data() + size_t(y) * kWidth * 4;
}

struct Road {
	const char* name;
	bool direct; // into a BBitmapStream, or out through a plain stream
	int32 orientation;
	bool random;
};

// The bitmap a decoder makes along road from rows [0, given) of stored,
// through transform (or none), tightly packed.
std::vector<uint8> decodeAlong(const Road& road, const std::vector<uint8>& stored, int32 given,
                               std::shared_ptr<const ColorTransform> transform)
{
	BBitmapStream bitmapStream;
	BMallocIO memory;
	BPositionIO* destination =
	    road.direct ? static_cast<BPositionIO*>(&bitmapStream) : static_cast<BPositionIO*>(&memory);
	{
		BitmapWriter writer(destination);
		EXPECT_EQ(writer.Begin(kWidth, kHeight, B_RGB32, road.orientation, road.random), B_OK);
		EXPECT_EQ(writer.SetColorTransform(transform), B_OK);
		// In any order: the even rows, then the odd ones, as interlacing
		// goes back over a picture.
		for (int32 i = 0; i < given; i++) {
			int32 y = !road.random          ? i
			          : i < (given + 1) / 2 ? i * 2
			                                : (i - (given + 1) / 2) * 2 + 1;
			memcpy(writer.Row(y), storedRow(stored, y), size_t(kWidth) * 4);
			EXPECT_EQ(writer.RowDone(y), B_OK);
		}
		EXPECT_EQ(given < kHeight ? writer.FinishTruncated() : writer.Finish(), B_OK);
	}
	BBitmapStream fromMemory;
	BBitmapStream* result = &bitmapStream;
	if (!road.direct) {
		EXPECT_EQ(fromMemory.Write(memory.Buffer(), memory.BufferLength()),
		          ssize_t(memory.BufferLength()));
		result = &fromMemory;
	}
	BBitmap* bitmap = nullptr;
	EXPECT_EQ(result->DetachBitmap(&bitmap), B_OK);
	std::vector<uint8> pixels;
	if (bitmap == nullptr)
		return pixels;
	std::unique_ptr<BBitmap> owner(bitmap);
	int32 width = bitmap->Bounds().IntegerWidth() + 1;
	int32 height = bitmap->Bounds().IntegerHeight() + 1;
	for (int32 y = 0; y < height; y++) {
		const uint8* row = static_cast<const uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow();
		pixels.insert(pixels.end(), row, row + size_t(width) * 4);
	}
	return pixels;
}

} // namespace

TEST(BitmapWriterColour, EveryRoadGivesEachRowConverted)
{
	auto transform = displayP3();
	ASSERT_NE(transform, nullptr);
	std::vector<uint8> stored = storedPicture();
	std::vector<uint8> converted = stored;
	for (int32 y = 0; y < kHeight; y++) {
		uint8* row = converted.data() + size_t(y) * kWidth * 4;
		transform->ConvertRow(row, row, kWidth);
	}
	ASSERT_NE(converted, stored);

	const Road roads[] = {
	    {"into the bitmap", true, 1, false},
	    {"through a stream", false, 1, false},
	    {"turned upright into the bitmap", true, 6, false},
	    {"turned upright through a stream", false, 3, false},
	    {"in any order", true, 1, true},
	};
	for (const Road& road : roads) {
		for (int32 given : {kHeight, kHeight / 2 + 5, 1}) {
			SCOPED_TRACE(testing::Message() << road.name << ", " << given << " rows");
			std::vector<uint8> expected = decodeAlong(road, converted, given, nullptr);
			std::vector<uint8> actual = decodeAlong(road, stored, given, transform);
			ASSERT_EQ(actual.size(), expected.size());
			EXPECT_TRUE(actual == expected);
		}
	}
}

// A decoder that gives up mid-picture (corrupt data, a longjmp out of its
// library) destroys its writer with bands still on the pool: the writer
// sees them done before it goes, so none touches a bitmap that is gone.
// The pool's workers are all kept busy meanwhile, so the bands are still
// waiting when the writer goes.
TEST(BitmapWriterColour, AWriterGivenUpFinishesItsBandsBeforeItGoes)
{
	auto transform = displayP3();
	ASSERT_NE(transform, nullptr);
	std::vector<uint8> stored = storedPicture();

	PoolKeptBusy busy(ThreadPool::Default());

	BBitmapStream stream;
	const int32 given = 200;
	{
		BitmapWriter writer(&stream);
		ASSERT_EQ(writer.Begin(kWidth, kHeight, B_RGB32), B_OK);
		ASSERT_EQ(writer.SetColorTransform(transform), B_OK);
		for (int32 y = 0; y < given; y++) {
			memcpy(writer.Row(y), storedRow(stored, y), size_t(kWidth) * 4);
			ASSERT_EQ(writer.RowDone(y), B_OK);
		}
	}
	// Bands are 16 to 64 rows: at least the rows before the last possible
	// band were handed over, and nothing after the rows given.
	const BBitmap* bitmap = stream.Bitmap();
	ASSERT_NE(bitmap, nullptr);
	std::vector<uint8> row(size_t(kWidth) * 4);
	for (int32 y = 0; y < given; y++) {
		const uint8* out = static_cast<const uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow();
		memcpy(row.data(), storedRow(stored, y), row.size());
		transform->ConvertRow(row.data(), row.data(), kWidth);
		bool isConverted = memcmp(out, row.data(), row.size()) == 0;
		bool isStored = memcmp(out, storedRow(stored, y), row.size()) == 0;
		if (y < given - 64)
			ASSERT_TRUE(isConverted) << "row " << y;
		else
			ASSERT_TRUE(isConverted || isStored) << "row " << y << " half converted";
	}
}
