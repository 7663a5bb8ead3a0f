/*
 * Builds bitmaps, hands out their pixels and copies pixel data into them, converting between
 * colour spaces where the layouts differ. The constructors run Init() first to settle geometry and
 * status, then obtain a buffer and last, where views are wanted, the view context. Both
 * ImportBits() paths that write fetch their destination through WritableBits(), so unsharing and
 * the generation change happen in one place. Conversion goes row by row through a temporary BGRA
 * row, which lets any convertible space reach any other.
 */
#include <Bitmap.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "BitmapScaleCache.h"
#include "BitmapViewHooks.h"
#include "ColorConversion.h"
#include "PixelBuffer.h"

namespace {

std::atomic<uint64> sNextGeneration{1};

// Relaxed order is enough because only uniqueness matters. Counting starts at 1, so the 0 that
// fGeneration holds before Init() is never handed out.
uint64 next_generation()
{
	return sNextGeneration.fetch_add(1, std::memory_order_relaxed);
}

int32 bits_per_pixel(color_space space)
{
	if (space == B_GRAY1)
		return 1;
	return bytes_per_pixel(space) * 8;
}

// Bytes of one row of `width' pixels, padded to 4.
int64 row_bytes(int64 width, color_space space)
{
	// Rounds up to whole 32-bit words: 10 pixels of 8 bits are 80 bits, (80 + 31) / 32 = 3 words,
	// so 12 bytes.
	return (width * bits_per_pixel(space) + 31) / 32 * 4;
}

// Pixel extent of bounds along one axis; -1 when it is no size at all.
int64 extent(float low, float high)
{
	if (!std::isfinite(low) || !std::isfinite(high) || high < low)
		return -1;
	// Bounds are inclusive, so 0 to 9 is 10 pixels. Subtracting as double keeps large float
	// coordinates from losing the last pixel.
	double pixels = std::floor(static_cast<double>(high) - low) + 1;
	if (pixels > INT32_MAX)
		return -1;
	return static_cast<int64>(pixels);
}

void fill_white(uint8* bits, int64 length, color_space space)
{
	switch (space) {
		case B_CMAP8:
			memset(bits, 215, length); // the palette's white
			break;
		case B_GRAY1:
			memset(bits, 0, length);
			break;
		case B_RGB15:
			// Writes the 16-bit value 0x7fff low byte first: all three 5-bit channels full, the
			// top bit clear.
			for (int64 i = 0; i + 1 < length; i += 2) {
				bits[i] = 0xff;
				bits[i + 1] = 0x7f;
			}
			break;
		default:
			memset(bits, 0xff, length);
			break;
	}
}

std::atomic<int32> sLiveBitmaps{0};

} // namespace

int32 BBitmap::CountLive()
{
	return sLiveBitmaps.load(std::memory_order_relaxed);
}

BBitmap::BBitmap(BRect bounds, color_space space, bool acceptsViews, bool needsContiguous)
{
	sLiveBitmaps.fetch_add(1, std::memory_order_relaxed);
	uint32 flags = (acceptsViews ? B_BITMAP_ACCEPTS_VIEWS : 0) |
	               (needsContiguous ? B_BITMAP_IS_CONTIGUOUS : 0);
	// Init() must come first, since BitsLength() is 0 until it succeeds.
	Init(bounds, flags, space, B_ANY_BYTES_PER_ROW);
	if (fInitStatus == B_OK) {
		fBuffer = PixelBuffer::Allocate(BitsLength(), true);
		if (fBuffer == nullptr)
			fInitStatus = B_NO_MEMORY;
	}
	if (fInitStatus == B_OK && (fFlags & B_BITMAP_ACCEPTS_VIEWS) != 0)
		fViewContext = BitmapViewHooks::Make(this);
}

BBitmap::BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow)
{
	sLiveBitmaps.fetch_add(1, std::memory_order_relaxed);
	Init(bounds, flags, space, bytesPerRow);
	if (fInitStatus == B_OK) {
		fBuffer = PixelBuffer::Allocate(BitsLength(), (flags & B_BITMAP_NO_CLEAR) == 0);
		if (fBuffer == nullptr)
			fInitStatus = B_NO_MEMORY;
	}
	if (fInitStatus == B_OK && (flags & B_BITMAP_CLEAR_TO_WHITE) != 0)
		fill_white(fBuffer->Data(), BitsLength(), space);
	if (fInitStatus == B_OK && (fFlags & B_BITMAP_ACCEPTS_VIEWS) != 0)
		fViewContext = BitmapViewHooks::Make(this);
}

BBitmap::BBitmap(const BBitmap* source, bool acceptsViews, bool needsContiguous)
{
	sLiveBitmaps.fetch_add(1, std::memory_order_relaxed);
	if (source == nullptr || !source->IsValid()) {
		fInitStatus = B_BAD_VALUE;
		return;
	}
	uint32 flags = (acceptsViews ? B_BITMAP_ACCEPTS_VIEWS : 0) |
	               (needsContiguous ? B_BITMAP_IS_CONTIGUOUS : 0);
	// Takes over the source's bytes per row rather than the default, because the shared buffer is
	// already laid out that way.
	Init(source->Bounds(), flags, source->ColorSpace(), source->BytesPerRow());
	if (fInitStatus == B_OK)
		fBuffer = source->fBuffer;
	if (fInitStatus == B_OK && acceptsViews)
		fViewContext = BitmapViewHooks::Make(this);
}

BBitmap::BBitmap(BRect bounds, color_space space, int32 bytesPerRow,
                 std::shared_ptr<PixelBuffer> pixels)
{
	Init(bounds, 0, space, bytesPerRow);
	if (fInitStatus != B_OK)
		return;
	// A buffer larger than needed is accepted; a smaller one would let row access run past its
	// end.
	if (pixels == nullptr || pixels->Size() < static_cast<size_t>(BitsLength())) {
		fInitStatus = B_BAD_VALUE;
		return;
	}
	fBuffer = std::move(pixels);
}

BBitmap::~BBitmap()
{
	sLiveBitmaps.fetch_sub(1, std::memory_order_relaxed);
	// The view context goes while fBuffer still exists, as members are destroyed only after this
	// body.
	BitmapViewHooks::Delete(fViewContext);
}

void BBitmap::Init(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow)
{
	fBounds = bounds;
	fColorSpace = space;
	fFlags = flags;
	// Set before the checks below, so a refused bitmap has its own generation too.
	fGeneration.store(next_generation(), std::memory_order_release);

	int64 width = extent(bounds.left, bounds.right);
	int64 height = extent(bounds.top, bounds.bottom);
	if (width <= 0 || height <= 0 || bits_per_pixel(space) == 0) {
		fInitStatus = B_BAD_VALUE;
		return;
	}
	int64 minimum = row_bytes(width, space);
	int64 perRow = minimum;
	if (bytesPerRow != B_ANY_BYTES_PER_ROW) {
		if (bytesPerRow < minimum) {
			fInitStatus = B_BAD_VALUE;
			return;
		}
		perRow = bytesPerRow;
	}
	// BitsLength() is an int32, as on the platform.
	if (perRow * height > INT32_MAX) {
		fInitStatus = B_NO_MEMORY;
		return;
	}
	fWidth = static_cast<int32>(width);
	fHeight = static_cast<int32>(height);
	fBytesPerRow = static_cast<int32>(perRow);
	fInitStatus = B_OK;
}

// Falls back to 0 if allocation fails after Init(), even though the width, height and bytes per
// row stay set.
int32 BBitmap::BitsLength() const
{
	return fInitStatus == B_OK ? fBytesPerRow * fHeight : 0;
}

void* BBitmap::Bits() const
{
	return fBuffer != nullptr ? fBuffer->Data() : nullptr;
}

void BBitmap::BumpGeneration()
{
	fGeneration.store(next_generation(), std::memory_order_release);
}

// Call this again for each batch of writes: a pointer kept from earlier neither bumps the
// generation nor unshares a buffer that has been shared since. If the copy cannot be allocated,
// the result is null and the bitmap goes on sharing with its generation unchanged.
void* BBitmap::WritableBits()
{
	if (fBuffer == nullptr)
		return nullptr;
	if (fBuffer.use_count() > 1) {
		// Not cleared, as the memcpy below fills the bitmap's whole length.
		std::shared_ptr<PixelBuffer> own = PixelBuffer::Allocate(BitsLength(), false);
		if (own == nullptr)
			return nullptr;
		memcpy(own->Data(), fBuffer->Data(), BitsLength());
		fBuffer = std::move(own);
	}
	BumpGeneration();
	return fBuffer->Data();
}

bool BBitmap::ShareFrom(const BBitmap& source)
{
	if (&source == this)
		return true;
	if (!IsValid() || !source.IsValid() || source.fBounds != fBounds ||
	    source.fColorSpace != fColorSpace || source.fBytesPerRow != fBytesPerRow) {
		return false;
	}
	fBuffer = source.fBuffer;
	BumpGeneration();
	return true;
}

// Counts every holder of the buffer, so a kept copy of the pointer from Pixels() also makes it
// shared.
bool BBitmap::IsShared() const
{
	return fBuffer != nullptr && fBuffer.use_count() > 1;
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space space)
{
	if (!IsValid())
		return;
	int32 perRow = static_cast<int32>(row_bytes(fWidth, space));
	// Using the bitmap's real row length, custom padding included, sends same-space data down the
	// plain copy in ImportBits().
	if (space == fColorSpace)
		perRow = fBytesPerRow;
	ImportBits(data, length, perRow, offset, space);
}

status_t BBitmap::ImportBits(const void* data, int32 length, int32 bytesPerRow, int32 offset,
                             color_space space)
{
	if (!IsValid())
		return B_NO_INIT;
	if (data == nullptr || length < 0 || offset < 0 || offset >= BitsLength())
		return B_BAD_VALUE;
	if (!can_convert_color_space(space) || !can_convert_color_space(fColorSpace))
		return B_BAD_VALUE;
	uint8* bits = static_cast<uint8*>(WritableBits());
	if (bits == nullptr)
		return B_NO_MEMORY;
	const uint8* source = static_cast<const uint8*>(data);

	if (space == fColorSpace && bytesPerRow == fBytesPerRow) {
		// Data beyond the end of the bitmap is cut off, not refused.
		memcpy(bits + offset, source, std::min(length, BitsLength() - offset));
		return B_OK;
	}

	// The data is a run of pixels in its own row layout that lands on the
	// bitmap's pixels from the offset on.
	int32 dstBpp = bits_per_pixel(fColorSpace);
	int32 srcBpp = bits_per_pixel(space);
	int32 srcRowPixels = static_cast<int32>(int64(bytesPerRow) * 8 / srcBpp);
	if (bytesPerRow <= 0 || srcRowPixels <= 0)
		return B_BAD_VALUE;
	// Drops padding and surplus pixels: a 12-byte row of 8-bit pixels gives 10 to a bitmap 10
	// wide.
	srcRowPixels = std::min(srcRowPixels, fWidth);
	int32 dstY = offset / fBytesPerRow;
	// An offset inside the row padding is clamped to the width. With 10 pixels in 12-byte rows,
	// offset 23 gives row 1 and column 10; the first run is then empty and writing starts at row
	// 2.
	int32 dstX = std::min(static_cast<int32>(int64(offset % fBytesPerRow) * 8 / dstBpp), fWidth);
	// Only whole source rows are converted; a partial row at the end is left out.
	int32 srcRows = length / bytesPerRow;
	std::vector<uint8> row(static_cast<size_t>(fWidth) * 4);
	for (int32 y = 0; y < srcRows && dstY < fHeight; y++) {
		const uint8* srcRow = source + int64(y) * bytesPerRow;
		int32 x = 0;
		// A source row may straddle two bitmap rows. At width 10 starting in column 4, it is split
		// into a run of 6 and, on the next row, one of 4, which leaves dstX at 4 again for the
		// next source row.
		while (x < srcRowPixels && dstY < fHeight) {
			int32 run = std::min(srcRowPixels - x, fWidth - dstX);
			convert_row_to_bgra(srcRow, space, x, run, row.data());
			convert_row_from_bgra(row.data(), fColorSpace, dstX, run,
			                      bits + int64(dstY) * fBytesPerRow);
			x += run;
			dstX += run;
			if (dstX >= fWidth) {
				dstX = 0;
				dstY++;
			}
		}
	}
	return B_OK;
}

status_t BBitmap::ImportBits(const BBitmap* source)
{
	if (source == nullptr || !source->IsValid())
		return B_BAD_VALUE;
	return ImportBits(source, BPoint(0, 0), BPoint(0, 0), source->Width(), source->Height());
}

status_t BBitmap::ImportBits(const BBitmap* source, BPoint from, BPoint to, int32 width,
                             int32 height)
{
	if (!IsValid())
		return B_NO_INIT;
	if (source == nullptr || !source->IsValid() || width < 0 || height < 0)
		return B_BAD_VALUE;
	if (!can_convert_color_space(source->ColorSpace()) || !can_convert_color_space(fColorSpace))
		return B_BAD_VALUE;
	// The casts truncate towards zero, so -0.5 counts as 0 and passes the check below.
	int32 sx = static_cast<int32>(from.x), sy = static_cast<int32>(from.y);
	int32 dx = static_cast<int32>(to.x), dy = static_cast<int32>(to.y);
	if (sx < 0 || sy < 0 || dx < 0 || dy < 0)
		return B_BAD_VALUE;
	// A start beyond either bitmap makes the size zero or negative, which counts as success with
	// nothing written.
	width = std::min({width, source->Width() - sx, fWidth - dx});
	height = std::min({height, source->Height() - sy, fHeight - dy});
	if (width <= 0 || height <= 0)
		return B_OK;
	if (source == this)
		return B_BAD_VALUE;
	// Must precede the reads: if both bitmaps share a buffer, this one moves to its own copy and
	// the source's pixels stay untouched.
	uint8* bits = static_cast<uint8*>(WritableBits());
	if (bits == nullptr)
		return B_NO_MEMORY;
	const uint8* srcBits = static_cast<const uint8*>(source->Bits());
	std::vector<uint8> row(static_cast<size_t>(width) * 4);
	for (int32 y = 0; y < height; y++) {
		convert_row_to_bgra(srcBits + int64(sy + y) * source->BytesPerRow(), source->ColorSpace(),
		                    sx, width, row.data());
		convert_row_from_bgra(row.data(), fColorSpace, dx, width,
		                      bits + int64(dy + y) * fBytesPerRow);
	}
	return B_OK;
}
