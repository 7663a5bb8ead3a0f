/*
 * Reads a translator bitmap from a stream and hands out its rows in a common byte layout. Open
 * must succeed first: it fills the header, points fBits at the pixels and allocates the one-row
 * buffer fRow. RowBGRA converts a row from the source color space, and CopyPackedRow builds on it
 * to write tightly packed rows into the caller's memory.
 */
#include <BitmapReader.h>

#include <cstring>
#include <new>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>

namespace {

// Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 | 7 =
// 255, where a plain shift would stop at 248.
uint8 expand5(uint32 v)
{
	return uint8((v << 3) | (v >> 2));
}

uint8 expand6(uint32 v)
{
	return uint8((v << 2) | (v >> 4));
}

} // namespace

status_t BitmapReader::Open(BPositionIO* source)
{
	if (source == nullptr)
		return B_BAD_VALUE;

	auto* stream = dynamic_cast<BBitmapStream*>(source);
	// A bitmap stream's pixels are used in place, so the bitmap must outlive the reader's use of
	// them. Other sources, or a stream without a bitmap, are read from their current position into
	// fBuffer.
	if (stream != nullptr && stream->Bitmap() != nullptr) {
		const BBitmap* bitmap = stream->Bitmap();
		fHeader.magic = B_TRANSLATOR_BITMAP;
		fHeader.bounds = bitmap->Bounds();
		fHeader.rowBytes = uint32(bitmap->BytesPerRow());
		fHeader.colors = bitmap->ColorSpace();
		fWidth = bitmap->Bounds().IntegerWidth() + 1;
		fHeight = bitmap->Bounds().IntegerHeight() + 1;
		fHeader.dataSize = fHeader.rowBytes * uint32(fHeight);
		fBits = static_cast<const uint8*>(bitmap->Bits());
		if (fBits == nullptr || bytes_per_pixel(fHeader.colors) == 0 || fWidth <= 0
			|| fHeight <= 0)
			return B_BAD_DATA;
	} else {
		uint8 bytes[B_TRANSLATOR_BITMAP_HEADER_SIZE];
		ssize_t got = source->Read(bytes, sizeof(bytes));
		if (got < 4)
			return got < 0 ? status_t(got) : B_NO_TRANSLATOR;
		uint32 magic = uint32(bytes[0]) << 24 | uint32(bytes[1]) << 16
			| uint32(bytes[2]) << 8 | bytes[3];
		// A wrong magic means some other format, while a matching magic with a short or invalid
		// header means damaged data. The two get different error codes.
		if (magic != B_TRANSLATOR_BITMAP)
			return B_NO_TRANSLATOR;
		if (got != ssize_t(sizeof(bytes)) || !translator_bitmap_from_stream(bytes, &fHeader))
			return B_BAD_DATA;
		fWidth = fHeader.bounds.IntegerWidth() + 1;
		fHeight = fHeader.bounds.IntegerHeight() + 1;
		fBuffer.reset(new (std::nothrow) uint8[fHeader.dataSize]);
		if (fBuffer == nullptr)
			return B_NO_MEMORY;
		size_t done = 0;
		// Read may return fewer bytes than asked for, so it repeats until all are in; zero means
		// the data ended early.
		while (done < fHeader.dataSize) {
			ssize_t n = source->Read(fBuffer.get() + done, fHeader.dataSize - done);
			if (n < 0)
				return status_t(n);
			if (n == 0)
				return B_BAD_DATA;
			done += size_t(n);
		}
		fBits = fBuffer.get();
	}
	fRow.reset(new (std::nothrow) uint8[size_t(fWidth) * 4]);
	return fRow != nullptr ? B_OK : B_NO_MEMORY;
}

bool BitmapReader::HasAlpha() const
{
	switch (fHeader.colors) {
		case B_RGBA32:
		case B_RGBA32_BIG:
		case B_RGBA15:
			return true;
		default:
			return false;
	}
}

// The result is either the source row itself, for B_RGBA32, or fRow, which the next converted row
// overwrites. Use or copy it before asking for another.
const uint8* BitmapReader::RowBGRA(int32 y)
{
	const uint8* in = Row(y);
	uint8* out = fRow.get();
	const int32 w = fWidth;
	switch (fHeader.colors) {
		case B_RGBA32:
			return in;
		case B_RGB32:
			for (int32 x = 0; x < w; x++) {
				memcpy(out + x * 4, in + x * 4, 3);
				out[x * 4 + 3] = 255;
			}
			break;
		case B_RGB32_BIG:
		case B_RGBA32_BIG:
			for (int32 x = 0; x < w; x++) {
				// The big-endian layouts store alpha or padding first, then red, green and blue,
				// so the four bytes are reversed.
				out[x * 4 + 0] = in[x * 4 + 3];
				out[x * 4 + 1] = in[x * 4 + 2];
				out[x * 4 + 2] = in[x * 4 + 1];
				out[x * 4 + 3] = fHeader.colors == B_RGBA32_BIG ? in[x * 4] : 255;
			}
			break;
		case B_RGB24:
		case B_RGB24_BIG: {
			bool big = fHeader.colors == B_RGB24_BIG;
			for (int32 x = 0; x < w; x++) {
				out[x * 4 + 0] = in[x * 3 + (big ? 2 : 0)];
				out[x * 4 + 1] = in[x * 3 + 1];
				out[x * 4 + 2] = in[x * 3 + (big ? 0 : 2)];
				out[x * 4 + 3] = 255;
			}
			break;
		}
		case B_RGB16:
			for (int32 x = 0; x < w; x++) {
				// Pixels are little-endian with red in the top five bits: bytes 00 F8 give 0xF800,
				// which becomes blue 0, green 0, red 255.
				uint32 v = uint32(in[x * 2]) | uint32(in[x * 2 + 1]) << 8;
				out[x * 4 + 0] = expand5(v & 0x1f);
				out[x * 4 + 1] = expand6((v >> 5) & 0x3f);
				out[x * 4 + 2] = expand5(v >> 11);
				out[x * 4 + 3] = 255;
			}
			break;
		case B_RGB15:
		case B_RGBA15:
			for (int32 x = 0; x < w; x++) {
				uint32 v = uint32(in[x * 2]) | uint32(in[x * 2 + 1]) << 8;
				out[x * 4 + 0] = expand5(v & 0x1f);
				out[x * 4 + 1] = expand5((v >> 5) & 0x1f);
				out[x * 4 + 2] = expand5((v >> 10) & 0x1f);
				// The top bit is a one-bit alpha in B_RGBA15 and is ignored in B_RGB15.
				out[x * 4 + 3] = fHeader.colors == B_RGBA15 && !(v & 0x8000) ? 0 : 255;
			}
			break;
		case B_GRAY8:
			for (int32 x = 0; x < w; x++) {
				out[x * 4 + 0] = out[x * 4 + 1] = out[x * 4 + 2] = in[x];
				out[x * 4 + 3] = 255;
			}
			break;
		case B_CMAP8: {
			const rgb_color* palette = system_palette();
			for (int32 x = 0; x < w; x++) {
				rgb_color c = palette[in[x]];
				out[x * 4 + 0] = c.blue;
				out[x * 4 + 1] = c.green;
				out[x * 4 + 2] = c.red;
				out[x * 4 + 3] = c.alpha;
			}
			break;
		}
		default:
			// Color spaces without a case give a fully transparent black row.
			memset(out, 0, size_t(w) * 4);
			break;
	}
	return out;
}

// Writes fWidth bytes for gray, otherwise four per pixel with alpha or three without, in blue,
// green, red order. Gray takes precedence over alpha and copies source bytes unconverted, so it
// suits only sources with one gray byte per pixel.
void BitmapReader::CopyPackedRow(int32 y, bool gray, bool alpha, uint8* out)
{
	if (gray) {
		memcpy(out, Row(y), size_t(fWidth));
		return;
	}
	const uint8* in = RowBGRA(y);
	if (alpha) {
		memcpy(out, in, size_t(fWidth) * 4);
	} else {
		for (int64 x = 0; x < fWidth; x++)
			memcpy(out + x * 3, in + x * 4, 3);
	}
}
