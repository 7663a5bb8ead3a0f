/*
 * Presents a bitmap as a run of bytes, the header kept in fHeaderBytes and the rows served from
 * the bitmap's own memory. The bitmap comes from the constructor or from _MakeBitmap, which
 * BeginBitmap calls at once and WriteAt calls when the last header byte arrives. fHeader,
 * fHeaderBytes and fSize describe the same picture and have to change together. ReadAt and WriteAt
 * work at the position they are given and leave fPosition alone. Once fDetached is set, both
 * refuse with B_NO_INIT.
 */
#include <BitmapStream.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include <Bitmap.h>
#include <GraphicsDefs.h>

#include "PixelBuffer.h"

namespace {

const off_t kHeaderSize = B_TRANSLATOR_BITMAP_HEADER_SIZE;

TranslatorBitmap headerFor(const BBitmap* bitmap)
{
	TranslatorBitmap header;
	header.magic = B_TRANSLATOR_BITMAP;
	header.bounds = bitmap->Bounds();
	header.rowBytes = uint32(bitmap->BytesPerRow());
	header.colors = bitmap->ColorSpace();
	// Bounds are inclusive, so a bitmap with top 0 and bottom 9 has an integer height of 9 and 10
	// rows.
	header.dataSize = header.rowBytes * uint32(bitmap->Bounds().IntegerHeight() + 1);
	return header;
}

// What a bitmap of header's bounds and colour space takes: its rows are
// padded to 4 bytes, as BBitmap has them. Bounds are whole pixels here.
uint64 bitmap_bytes(const TranslatorBitmap& header)
{
	double width = std::floor(double(header.bounds.right) - header.bounds.left) + 1;
	double height = std::floor(double(header.bounds.bottom) - header.bounds.top) + 1;
	// The negated test also catches NaN bounds, which fail every comparison. The 0 returned passes
	// any size limit, so such a header is left to BBitmap's own InitCheck.
	if (!(width > 0 && height > 0) || width > INT32_MAX || height > INT32_MAX)
		return 0;
	// Adding 3 before dividing rounds up: 5 pixels of 3 bytes make 15, stored as 16.
	uint64 row = (uint64(width) * uint64(bytes_per_pixel(header.colors)) + 3) / 4 * 4;
	return row * uint64(height);
}

} // namespace

BBitmapStream::BBitmapStream(BBitmap* bitmap) : fBitmap(bitmap)
{
	if (fBitmap != nullptr) {
		fHeader = headerFor(fBitmap);
		translator_bitmap_to_stream(fHeader, fHeaderBytes);
		// The header counts as complete, so WriteAt never tries to make a second bitmap. fPosition
		// stays 0, and sequential reading starts with the header.
		fHeaderFill = kHeaderSize;
		fSize = kHeaderSize + fHeader.dataSize;
	}
}

BBitmapStream::~BBitmapStream()
{
	// DetachBitmap leaves fBitmap set, so the flag alone tells whether the bitmap is still owned
	// here.
	if (!fDetached)
		delete fBitmap;
}

status_t BBitmapStream::_MakeBitmap(const TranslatorBitmap& header, bool clear)
{
	if (fSizeLimit != 0) {
		uint64 bytes = bitmap_bytes(header);
		if (bytes > fSizeLimit && !PixelBuffer::WouldReuse(static_cast<size_t>(bytes))) {
			fRefusedBytes = bytes;
			return B_NO_MEMORY;
		}
	}
	auto* bitmap = new (std::nothrow)
		BBitmap(header.bounds, clear ? 0 : uint32(B_BITMAP_NO_CLEAR), header.colors);
	if (bitmap == nullptr)
		return B_NO_MEMORY;
	if (bitmap->InitCheck() != B_OK || bitmap->Bits() == nullptr) {
		delete bitmap;
		return B_NO_MEMORY;
	}
	// Members change only after the bitmap has proved usable; a failure above leaves the stream
	// without one, and a later attempt can still succeed.
	fBitmap = bitmap;
	fDetached = false;
	fHeader = header;
	translator_bitmap_to_stream(fHeader, fHeaderBytes);
	fHeaderFill = kHeaderSize;
	fSize = kHeaderSize + fHeader.dataSize;
	return B_OK;
}

status_t BBitmapStream::BeginBitmap(const TranslatorBitmap& header)
{
	if (fBitmap != nullptr || fDetached)
		return B_NOT_ALLOWED;
	uint8 bytes[kHeaderSize];
	// The round trip through the stream form puts this header through the same check as one that
	// arrives by WriteAt.
	translator_bitmap_to_stream(header, bytes);
	TranslatorBitmap checked;
	if (!translator_bitmap_from_stream(bytes, &checked))
		return B_BAD_VALUE;
	// The caller writes every row in place (BitmapWriter clears what a
	// decoder leaves out), so the memory is not cleared first.
	status_t status = _MakeBitmap(checked, false);
	if (status == B_OK)
		fPosition = kHeaderSize;
	return status;
}

ssize_t BBitmapStream::ReadAt(off_t position, void* buffer, size_t size)
{
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	if (fBitmap == nullptr || fDetached)
		return B_NO_INIT;
	if (position >= fSize || size == 0)
		return 0;
	size = size_t(std::min<off_t>(off_t(size), fSize - position));

	auto* out = static_cast<uint8*>(buffer);
	size_t done = 0;
	if (position < kHeaderSize) {
		// A read of 40 bytes at position 20 takes 12 from the header, then 28 from offset 0 of the
		// rows.
		size_t n = std::min<size_t>(size, size_t(kHeaderSize - position));
		memcpy(out, fHeaderBytes + position, n);
		done = n;
	}
	if (done < size) {
		// The header's rowBytes is the bitmap's own, so the rows are one
		// contiguous run in its memory.
		off_t offset = position + off_t(done) - kHeaderSize;
		const auto* bits = static_cast<const uint8*>(fBitmap->Bits());
		memcpy(out + done, bits + offset, size - done);
		done = size;
	}
	return ssize_t(done);
}

ssize_t BBitmapStream::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	if (fDetached)
		return B_NO_INIT;
	if (size == 0)
		return 0;
	const auto* in = static_cast<const uint8*>(buffer);
	size_t done = 0;

	if (position < kHeaderSize) {
		size_t n = std::min<size_t>(size, size_t(kHeaderSize - position));
		if (fBitmap != nullptr) {
			// A header over an existing bitmap must describe it.
			uint8 bytes[kHeaderSize];
			// The new bytes are tried on a copy, so a refused header leaves the stored one as it
			// was.
			memcpy(bytes, fHeaderBytes, kHeaderSize);
			memcpy(bytes + position, in, n);
			TranslatorBitmap header;
			if (!translator_bitmap_from_stream(bytes, &header)
				|| header.bounds != fHeader.bounds || header.colors != fHeader.colors)
				return B_BAD_VALUE;
			// Another row length is taken as it comes: rows are placed by it.
			fHeader.rowBytes = header.rowBytes;
			fHeader.dataSize = header.dataSize;
			memcpy(fHeaderBytes, bytes, kHeaderSize);
			fSize = kHeaderSize + fHeader.dataSize;
		} else {
			memcpy(fHeaderBytes + position, in, n);
			// This keeps the furthest end reached, not which bytes came, so a header sent in
			// pieces has to go front to back.
			if (position + off_t(n) > fHeaderFill)
				fHeaderFill = position + off_t(n);
			// After a refusal the fill stays complete, so any later write into the header has it
			// parsed again.
			if (fHeaderFill == kHeaderSize) {
				TranslatorBitmap header;
				if (!translator_bitmap_from_stream(fHeaderBytes, &header))
					return B_BAD_VALUE;
				// Cleared, unlike in BeginBitmap, since a writer may stop early and the rows it
				// never sent must read as zeros.
				status_t status = _MakeBitmap(header, true);
				if (status != B_OK)
					return status;
			}
		}
		done = n;
	}

	if (done < size) {
		if (fBitmap == nullptr)
			return done > 0 ? ssize_t(done) : ssize_t(B_NO_INIT);
		off_t offset = position + off_t(done) - kHeaderSize;
		// A write that crosses the end is cut short and returns the smaller count; one that starts
		// at or past the end fails.
		if (offset >= off_t(fHeader.dataSize))
			return done > 0 ? ssize_t(done) : ssize_t(B_BAD_VALUE);
		size_t n = size_t(std::min<off_t>(off_t(size - done), off_t(fHeader.dataSize) - offset));
		auto* bits = static_cast<uint8*>(fBitmap->WritableBits());
		int32 bitmapRowBytes = fBitmap->BytesPerRow();
		if (int32(fHeader.rowBytes) == bitmapRowBytes) {
			memcpy(bits + offset, in + done, n);
		} else {
			// Rows of another length: place each piece in its row, drop
			// what lies beyond the bitmap's row.
			size_t copied = 0;
			// With header rows of 12 bytes and bitmap rows of 8, offset 30 is row 2, column 6: of
			// the 6 bytes left in that row, 2 go to bitmap offset 22 and 4 are dropped. Dropped
			// bytes still count as written, so the caller's position keeps to the header's layout.
			while (copied < n) {
				off_t at = offset + off_t(copied);
				off_t row = at / fHeader.rowBytes;
				off_t column = at % fHeader.rowBytes;
				size_t piece = std::min<size_t>(n - copied, size_t(fHeader.rowBytes - column));
				if (column < bitmapRowBytes) {
					size_t keep = std::min<size_t>(piece, size_t(bitmapRowBytes - column));
					memcpy(bits + row * bitmapRowBytes + column, in + done + copied, keep);
				}
				copied += piece;
			}
		}
		done += n;
	}
	return ssize_t(done);
}

off_t BBitmapStream::Seek(off_t position, uint32 seekMode)
{
	off_t target;
	switch (seekMode) {
		case SEEK_SET:
			target = position;
			break;
		case SEEK_CUR:
			target = fPosition + position;
			break;
		case SEEK_END:
			target = fSize + position;
			break;
		default:
			return B_BAD_VALUE;
	}
	// Only a negative target is refused, with fPosition unchanged. A target past the end is
	// allowed, and reading there gives 0 bytes.
	if (target < 0)
		return B_BAD_VALUE;
	fPosition = target;
	return fPosition;
}

off_t BBitmapStream::Position() const
{
	return fPosition;
}

off_t BBitmapStream::Size() const
{
	return fSize;
}

status_t BBitmapStream::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	*size = fSize;
	return B_OK;
}

status_t BBitmapStream::SetSize(off_t size)
{
	if (size < 0)
		return B_BAD_VALUE;
	// The size follows from the header; only growing into it is possible.
	if (fBitmap != nullptr && size > fSize)
		return B_NOT_ALLOWED;
	// Nothing is resized: a smaller size, or one set before there is a bitmap, is accepted and
	// fSize stays as it is.
	return B_OK;
}

status_t BBitmapStream::DetachBitmap(BBitmap** outBitmap)
{
	if (outBitmap == nullptr)
		return B_BAD_VALUE;
	if (fBitmap == nullptr || fDetached)
		return B_ERROR;
	*outBitmap = fBitmap;
	// From here Bitmap() gives null, and a second detach gets B_ERROR.
	fDetached = true;
	return B_OK;
}
