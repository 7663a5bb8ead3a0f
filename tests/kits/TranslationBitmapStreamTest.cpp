// The bitmap stream: its header on the wire, building a bitmap from a
// stream, reading one out, and who frees the bitmap.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <BitmapWriter.h>
#include <DataIO.h>
#include <TranslatorFormats.h>

namespace {

std::vector<uint8> headerBytes(float right, float bottom, uint32 rowBytes, color_space space,
	uint32 dataSize)
{
	TranslatorBitmap header;
	header.magic = B_TRANSLATOR_BITMAP;
	header.bounds = BRect(0, 0, right, bottom);
	header.rowBytes = rowBytes;
	header.colors = space;
	header.dataSize = dataSize;
	std::vector<uint8> bytes(B_TRANSLATOR_BITMAP_HEADER_SIZE);
	translator_bitmap_to_stream(header, bytes.data());
	return bytes;
}

BBitmap* numberedBitmap(int32 width, int32 height)
{
	auto* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
	auto* bits = static_cast<uint8*>(bitmap->WritableBits());
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			uint8* p = bits + y * bitmap->BytesPerRow() + x * 4;
			p[0] = uint8(x);
			p[1] = uint8(y);
			p[2] = uint8(x + y);
			p[3] = 255;
		}
	}
	return bitmap;
}

} // namespace

TEST(TranslationBitmapStream, HeaderIsBigEndianOnTheWire)
{
	std::vector<uint8> bytes = headerBytes(2, 1, 12, B_RGB32, 24);
	const uint8 expected[B_TRANSLATOR_BITMAP_HEADER_SIZE] = {
		'b', 'i', 't', 's',       // magic
		0x00, 0x00, 0x00, 0x00,   // left 0.0f
		0x00, 0x00, 0x00, 0x00,   // top 0.0f
		0x40, 0x00, 0x00, 0x00,   // right 2.0f
		0x3F, 0x80, 0x00, 0x00,   // bottom 1.0f
		0x00, 0x00, 0x00, 0x0C,   // rowBytes 12
		0x00, 0x00, 0x00, 0x08,   // B_RGB32
		0x00, 0x00, 0x00, 0x18,   // dataSize 24
	};
	EXPECT_EQ(0, memcmp(bytes.data(), expected, sizeof(expected)));

	TranslatorBitmap back;
	ASSERT_TRUE(translator_bitmap_from_stream(bytes.data(), &back));
	EXPECT_EQ(back.bounds, BRect(0, 0, 2, 1));
	EXPECT_EQ(back.rowBytes, 12u);
	EXPECT_EQ(back.colors, B_RGB32);
}

TEST(TranslationBitmapStream, RefusesHeadersThatDoNotAddUp)
{
	struct Case {
		const char* what;
		std::vector<uint8> bytes;
	} cases[] = {
		{"rows too short for the width", headerBytes(9, 1, 8, B_RGB32, 16)},
		{"data size not rows x height", headerBytes(1, 1, 8, B_RGB32, 15)},
		{"no pixels", headerBytes(-1, 1, 8, B_RGB32, 0)},
		{"over 2^28 pixels", headerBytes(99999, 99999, 400000, B_RGB32, 0)},
		{"fractional bounds", headerBytes(1.5f, 1, 8, B_RGB32, 16)},
	};
	for (Case& c : cases) {
		SCOPED_TRACE(c.what);
		TranslatorBitmap header;
		EXPECT_FALSE(translator_bitmap_from_stream(c.bytes.data(), &header));
		BBitmapStream stream;
		EXPECT_LT(stream.Write(c.bytes.data(), c.bytes.size()), 0);
		EXPECT_EQ(stream.Bitmap(), nullptr);
	}
	std::vector<uint8> wrongMagic = headerBytes(1, 1, 8, B_RGB32, 16);
	wrongMagic[0] = 'B';
	std::vector<uint8> unknownSpace = headerBytes(1, 1, 8, B_RGB32, 16);
	unknownSpace[26] = 0x77;
	unknownSpace[27] = 0x77;
	TranslatorBitmap header;
	EXPECT_FALSE(translator_bitmap_from_stream(wrongMagic.data(), &header));
	EXPECT_FALSE(translator_bitmap_from_stream(unknownSpace.data(), &header));
}

TEST(TranslationBitmapStream, ReadsABitmapOutAsHeaderAndRows)
{
	BBitmap* bitmap = numberedBitmap(3, 2);
	BBitmapStream stream(bitmap);
	off_t size = 0;
	ASSERT_EQ(stream.GetSize(&size), B_OK);
	EXPECT_EQ(size, off_t(B_TRANSLATOR_BITMAP_HEADER_SIZE + bitmap->BitsLength()));

	std::vector<uint8> all(size_t(size) + 10);
	ASSERT_EQ(stream.ReadAt(0, all.data(), all.size()), ssize_t(size));
	TranslatorBitmap header;
	ASSERT_TRUE(translator_bitmap_from_stream(all.data(), &header));
	EXPECT_EQ(header.bounds, bitmap->Bounds());
	EXPECT_EQ(header.rowBytes, uint32(bitmap->BytesPerRow()));
	EXPECT_EQ(0, memcmp(all.data() + B_TRANSLATOR_BITMAP_HEADER_SIZE, bitmap->Bits(),
					 size_t(bitmap->BitsLength())));

	// A read that straddles the header's end.
	uint8 piece[8];
	ASSERT_EQ(stream.ReadAt(28, piece, 8), 8);
	EXPECT_EQ(0, memcmp(piece, all.data() + 28, 8));

	BBitmap* back = nullptr;
	ASSERT_EQ(stream.DetachBitmap(&back), B_OK);
	EXPECT_EQ(back, bitmap);
	delete back;
}

TEST(TranslationBitmapStream, BuildsABitmapFromWrittenBytesWhateverTheChunks)
{
	const int32 width = 3, height = 2;
	// Rows padded to 20 bytes on the wire: they must land in the bitmap's
	// own rows regardless.
	const uint32 wireRow = 20;
	std::vector<uint8> data = headerBytes(width - 1, height - 1, wireRow, B_RGB32,
		wireRow * height);
	for (int32 y = 0; y < height; y++) {
		for (uint32 i = 0; i < wireRow; i++)
			data.push_back(i < uint32(width) * 4 ? uint8(y * 100 + i) : 0xEE);
	}

	BBitmapStream stream;
	for (size_t at = 0; at < data.size(); at += 7) {
		size_t n = std::min<size_t>(7, data.size() - at);
		ASSERT_EQ(stream.Write(data.data() + at, n), ssize_t(n)) << "at " << at;
	}
	BBitmap* bitmap = nullptr;
	ASSERT_EQ(stream.DetachBitmap(&bitmap), B_OK);
	ASSERT_NE(bitmap, nullptr);
	EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, width - 1, height - 1));
	EXPECT_EQ(bitmap->ColorSpace(), B_RGB32);
	const auto* bits = static_cast<const uint8*>(bitmap->Bits());
	for (int32 y = 0; y < height; y++) {
		for (int32 i = 0; i < width * 4; i++)
			EXPECT_EQ(bits[y * bitmap->BytesPerRow() + i], uint8(y * 100 + i));
	}

	BBitmap* again = nullptr;
	EXPECT_EQ(stream.DetachBitmap(&again), B_ERROR);
	EXPECT_EQ(again, nullptr);
	EXPECT_EQ(stream.DetachBitmap(nullptr), B_BAD_VALUE);
	delete bitmap; // ours now; the stream must not free it again
}

TEST(TranslationBitmapStream, OwnsItsBitmapUntilDetached)
{
	// Not detached: the stream frees the bitmap (the leak checker would
	// report it otherwise).
	{
		BBitmapStream stream(numberedBitmap(2, 2));
	}
	// Detached: the stream leaves it alone (a double free would be caught).
	BBitmap* bitmap = numberedBitmap(2, 2);
	{
		BBitmapStream stream(bitmap);
		BBitmap* back = nullptr;
		ASSERT_EQ(stream.DetachBitmap(&back), B_OK);
		uint8 byte;
		EXPECT_LT(stream.ReadAt(0, &byte, 1), 0) << "a detached stream has nothing to read";
	}
	EXPECT_EQ(static_cast<const uint8*>(bitmap->Bits())[4], 1);
	delete bitmap;
}

// The writer every decoder uses turns the stored image upright for each
// EXIF orientation, the same way into a bitmap stream (rows in place) and
// into any other stream.
TEST(TranslationBitmapStream, WriterAppliesEveryOrientation)
{
	// Stored 3 x 2:   a b c
	//                 d e f
	const uint8 stored[2][3] = {{'a', 'b', 'c'}, {'d', 'e', 'f'}};
	struct Case {
		int32 orientation;
		int32 width, height;
		const char* rows; // expected, row by row
	} cases[] = {
		{1, 3, 2, "abcdef"},
		{2, 3, 2, "cbafed"},
		{3, 3, 2, "fedcba"},
		{4, 3, 2, "defabc"},
		{5, 2, 3, "adbecf"},
		{6, 2, 3, "daebfc"},
		{7, 2, 3, "fcebda"},
		{8, 2, 3, "cfbead"},
		{0, 3, 2, "abcdef"}, // out of range: taken as upright
	};
	for (const Case& c : cases) {
		for (bool direct : {true, false}) {
			SCOPED_TRACE(testing::Message() << "orientation " << c.orientation
											<< (direct ? " into a bitmap" : " into memory"));
			BBitmapStream bitmapStream;
			BMallocIO memory;
			BPositionIO* destination = direct ? static_cast<BPositionIO*>(&bitmapStream) : &memory;
			BitmapWriter writer(destination);
			ASSERT_EQ(writer.Begin(3, 2, B_GRAY8, c.orientation), B_OK);
			EXPECT_EQ(writer.Direct(), direct && c.orientation <= 1);
			for (int32 y = 0; y < 2; y++) {
				memcpy(writer.Row(y), stored[y], 3);
				ASSERT_EQ(writer.RowDone(y), B_OK);
			}
			ASSERT_EQ(writer.Finish(), B_OK);

			BBitmapStream* result = &bitmapStream;
			BBitmapStream fromMemory;
			if (!direct) {
				ASSERT_EQ(fromMemory.Write(memory.Buffer(), memory.BufferLength()),
					ssize_t(memory.BufferLength()));
				result = &fromMemory;
			}
			BBitmap* bitmap = nullptr;
			ASSERT_EQ(result->DetachBitmap(&bitmap), B_OK);
			EXPECT_EQ(bitmap->Bounds().IntegerWidth() + 1, c.width);
			EXPECT_EQ(bitmap->Bounds().IntegerHeight() + 1, c.height);
			std::string rows;
			const auto* bits = static_cast<const uint8*>(bitmap->Bits());
			for (int32 y = 0; y < c.height; y++) {
				for (int32 x = 0; x < c.width; x++)
					rows += char(bits[y * bitmap->BytesPerRow() + x]);
			}
			EXPECT_EQ(rows, c.rows);
			delete bitmap;
		}
	}
}

TEST(TranslationBitmapStream, WriterClearsRowsADecoderNeverReached)
{
	// A bitmap from the pool may hold an older picture; rows a decoder
	// leaves out must come out zero, not stale.
	for (bool random : {false, true}) {
		SCOPED_TRACE(random ? "rows in any order" : "rows in order");
		BBitmapStream stream;
		BitmapWriter writer(&stream);
		ASSERT_EQ(writer.Begin(4, 4, B_RGB32, 1, random), B_OK);
		ASSERT_TRUE(writer.Direct());
		int32 rowBytes = stream.Bitmap()->BytesPerRow();
		auto* bits = static_cast<uint8*>(stream.Bitmap()->WritableBits());
		if (random) {
			// Any row may be written at any time: all are clear from the start.
			for (int32 i = 0; i < rowBytes * 4; i++)
				ASSERT_EQ(bits[i], 0) << "byte " << i;
		} else {
			memset(bits, 0xAB, size_t(rowBytes) * 4);
		}
		memset(writer.Row(0), 7, 16);
		writer.RowDone(0);
		ASSERT_EQ(writer.Finish(), B_OK);
		EXPECT_EQ(bits[0], 7);
		for (int32 i = rowBytes; i < rowBytes * 4; i++)
			ASSERT_EQ(bits[i], 0) << "byte " << i;
	}
}

TEST(TranslationBitmapStream, WriterRefusesImagesBeyondTheLimits)
{
	struct Case {
		int64 width, height;
		status_t status;
	} cases[] = {
		{0, 10, B_BAD_VALUE},
		{10, -1, B_BAD_VALUE},
		{100000, 100000, B_NO_MEMORY},
		{(int64(1) << 28) + 1, 1, B_NO_MEMORY},
		{int64(1) << 40, int64(1) << 40, B_NO_MEMORY},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
		BMallocIO memory;
		BitmapWriter writer(&memory);
		EXPECT_EQ(writer.Begin(c.width, c.height, B_RGB32), c.status);
		EXPECT_EQ(memory.BufferLength(), 0u) << "nothing written before the check";
	}
}
