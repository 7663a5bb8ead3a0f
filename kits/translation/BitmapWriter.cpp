#include <BitmapWriter.h>

#include <algorithm>
#include <cstring>
#include <new>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <ColorTransform.h>
#include <DataIO.h>
#include <TranslatorFormats.h>

#include "WorkGroup.h"

namespace {

int64 alignedRowBytes(int64 width, int32 pixelBytes)
{
	return (width * pixelBytes + 3) & ~int64(3);
}

status_t writeAll(BPositionIO* destination, const void* data, size_t size)
{
	const auto* bytes = static_cast<const uint8*>(data);
	while (size > 0) {
		ssize_t written = destination->Write(bytes, size);
		if (written < 0)
			return status_t(written);
		if (written == 0)
			return B_IO_ERROR;
		bytes += written;
		size -= size_t(written);
	}
	return B_OK;
}

// Rows in order go to the pool in bands of about a megabyte: enough to be
// worth a job, small enough to be converted while still in the cache, and
// the last band, which the decoder waits for, stays short. A band is one
// piece, for one worker: waking a worker costs the decoding thread a few
// microseconds, and waking several for each band cost a 24-megapixel JPEG
// more than a tenth of its decode; one worker converts a band faster than
// the decoder makes the next, and a late band goes to another.
const int32 kBandPixels = 256 * 1024;
const int32 kMinBandRows = 16;
const int32 kMaxBandRows = 64;

} // namespace

BitmapWriter::BitmapWriter(BPositionIO* destination) : fDestination(destination)
{
}

BitmapWriter::~BitmapWriter()
{
	// A decoder that gave up still has bands on the pool.
	_WaitForConversions();
}

status_t BitmapWriter::Begin(int64 width, int64 height, color_space space, int32 orientation,
                             bool random)
{
	if (fDestination == nullptr)
		return B_BAD_VALUE;
	if (fSpace != B_NO_COLOR_SPACE)
		return B_NOT_ALLOWED;
	int32 pixelBytes = bytes_per_pixel(space);
	if (pixelBytes == 0)
		return B_BAD_VALUE;
	if (status_t status = translator_check_size(width, height, pixelBytes); status != B_OK)
		return status;
	if (orientation < 1 || orientation > 8)
		orientation = 1;

	fSpace = space;
	fWidth = int32(width);
	fHeight = int32(height);
	fPixelBytes = pixelBytes;
	fRowBytes = int32(alignedRowBytes(width, pixelBytes));
	fOrientation = orientation;
	fRandom = random;

	bool swapped = orientation >= 5;
	int64 outWidth = swapped ? height : width;
	int64 outHeight = swapped ? width : height;
	TranslatorBitmap header;
	header.magic = B_TRANSLATOR_BITMAP;
	header.bounds = BRect(0, 0, float(outWidth - 1), float(outHeight - 1));
	header.rowBytes = uint32(alignedRowBytes(outWidth, pixelBytes));
	header.colors = space;
	header.dataSize = header.rowBytes * uint32(outHeight);

	auto* stream = dynamic_cast<BBitmapStream*>(fDestination);
	if (stream != nullptr && stream->Bitmap() == nullptr && stream->BeginBitmap(header) == B_OK) {
		BBitmap* bitmap = stream->Bitmap();
		fDirect = static_cast<uint8*>(bitmap->WritableBits());
		fDirectRowBytes = bitmap->BytesPerRow();
		// The pool hands out used memory: rows a decoder may skip must
		// not show an older picture.
		if (random)
			memset(fDirect, 0, size_t(fDirectRowBytes) * size_t(outHeight));
	} else {
		uint8 bytes[B_TRANSLATOR_BITMAP_HEADER_SIZE];
		translator_bitmap_to_stream(header, bytes);
		if (status_t status = writeAll(fDestination, bytes, sizeof(bytes)); status != B_OK)
			return status;
	}

	if (fDirect != nullptr && orientation == 1)
		return B_OK;
	fSequential = orientation == 1 && !random;
	fBufferRows = fSequential ? 1 : height;
	fBuffer.reset(new (std::nothrow) uint8[size_t(fBufferRows) * size_t(fRowBytes)]());
	if (fBuffer == nullptr)
		return B_NO_MEMORY;
	return B_OK;
}

uint8* BitmapWriter::Row(int32 y)
{
	if (y < 0 || y >= fHeight || fSpace == B_NO_COLOR_SPACE)
		return nullptr;
	if (fBuffer == nullptr)
		return fDirect + int64(y) * fDirectRowBytes;
	if (fSequential)
		return fBuffer.get();
	return fBuffer.get() + int64(y) * fRowBytes;
}

status_t BitmapWriter::RowDone(int32 y)
{
	if (y < fRowsDone || y >= fHeight)
		return B_OK;
	if (fTransform != nullptr && fSequential)
		fTransform->ConvertRow(fBuffer.get(), fBuffer.get(), fWidth);
	if (fBuffer == nullptr) {
		// In place: the bitmap's padding after the pixels is cleared too,
		// as its memory may hold an older picture.
		int32 used = fWidth * fPixelBytes;
		if (fDirectRowBytes > used)
			memset(fDirect + int64(y) * fDirectRowBytes + used, 0, size_t(fDirectRowBytes - used));
	}
	if (!fSequential) {
		fRowsDone = y + 1;
		if (fTransform != nullptr && !fRandom && fRowsDone - fRowsConverted >= fBandRows)
			_ConvertLater(fRowsConverted, fRowsDone);
		return B_OK;
	}
	// Rows written one by one, in order; a skipped row goes out as zeros.
	while (fRowsDone < y) {
		if (status_t status = _WriteZeroRow(); status != B_OK)
			return status;
	}
	status_t status = writeAll(fDestination, fBuffer.get(), size_t(fRowBytes));
	fRowsDone = y + 1;
	return status;
}

status_t BitmapWriter::SetColorTransform(std::shared_ptr<const ColorTransform> transform)
{
	if (fSpace == B_NO_COLOR_SPACE)
		return B_NO_INIT;
	if (transform != nullptr &&
	    (ColorTransform::BytesPerPixel(transform->Source()) != fPixelBytes ||
	     ColorTransform::BytesPerPixel(transform->Target()) != fPixelBytes))
		return B_BAD_VALUE;
	// Bands on their way keep the transform they were handed.
	_WaitForConversions();
	fTransform = std::move(transform);
	fBandRows = std::clamp(kBandPixels / std::max(fWidth, 1), kMinBandRows, kMaxBandRows);
	return B_OK;
}

uint8* BitmapWriter::_StoredRow(int32 y) const
{
	if (fBuffer == nullptr)
		return fDirect + size_t(y) * size_t(fDirectRowBytes);
	return fBuffer.get() + size_t(y) * size_t(fRowBytes);
}

void BitmapWriter::_Convert(int32 begin, int32 end)
{
	if (begin >= end)
		return;
	size_t stride = size_t(fBuffer == nullptr ? fDirectRowBytes : fRowBytes);
	uint8* first = _StoredRow(begin);
	fTransform->ConvertRows(first, stride, first, stride, fWidth, end - begin);
	fRowsConverted = std::max(fRowsConverted, end);
}

void BitmapWriter::_ConvertLater(int32 begin, int32 end)
{
	if (fConversions == nullptr) {
		fConversions.reset(new (std::nothrow) WorkGroup);
		if (fConversions == nullptr) {
			_Convert(begin, end);
			return;
		}
	}
	// Only what stays as it is until the group is done is read from here:
	// the transform, the rows' memory and the width.
	fConversions->Add(end - begin, 1, [this, begin](int32 from, int32 to) {
		for (int32 y = begin + from; y < begin + to; y++)
			fTransform->ConvertRow(_StoredRow(y), _StoredRow(y), fWidth);
	});
	fRowsConverted = end;
}

void BitmapWriter::_WaitForConversions()
{
	if (fConversions != nullptr)
		fConversions->Wait();
}

status_t BitmapWriter::_WriteZeroRow()
{
	memset(fBuffer.get(), 0, size_t(fRowBytes));
	fRowsDone++;
	return writeAll(fDestination, fBuffer.get(), size_t(fRowBytes));
}

status_t BitmapWriter::FinishTruncated()
{
	status_t status = Finish();
	if (auto* stream = dynamic_cast<BBitmapStream*>(fDestination); stream != nullptr)
		stream->SetTruncated();
	return status;
}

status_t BitmapWriter::Finish()
{
	if (fSpace == B_NO_COLOR_SPACE)
		return B_NO_INIT;
	if (fFinished)
		return B_OK;
	fFinished = true;

	if (fTransform != nullptr && !fSequential) {
		// Rows in any order are converted whole; rows in order only as far
		// as the decoder got, the last band here while the pool finishes
		// the others.
		if (fRandom) {
			_Convert(0, fHeight);
		} else {
			_Convert(fRowsConverted, fRowsDone);
			_WaitForConversions();
		}
	}
	if (fBuffer == nullptr) {
		// Direct rows in order: clear what the decoder never reached.
		if (!fRandom && fRowsDone < fHeight) {
			memset(fDirect + int64(fRowsDone) * fDirectRowBytes, 0,
			       size_t(fHeight - fRowsDone) * size_t(fDirectRowBytes));
		}
		return B_OK;
	}
	if (fSequential) {
		while (fRowsDone < fHeight) {
			if (status_t status = _WriteZeroRow(); status != B_OK)
				return status;
		}
		return B_OK;
	}
	if (fOrientation == 1) {
		// Only buffered for random order: the rows go out as they are.
		return writeAll(fDestination, fBuffer.get(), size_t(fHeight) * size_t(fRowBytes));
	}
	return _WriteOriented();
}

status_t BitmapWriter::_WriteOriented()
{
	const int32 w = fWidth;
	const int32 h = fHeight;
	const bool swapped = fOrientation >= 5;
	const int32 outWidth = swapped ? h : w;
	const int32 outHeight = swapped ? w : h;
	const int32 outRowBytes = int32(alignedRowBytes(outWidth, fPixelBytes));
	const int32 pb = fPixelBytes;

	std::unique_ptr<uint8[]> rowBuffer;
	if (fDirect == nullptr) {
		rowBuffer.reset(new (std::nothrow) uint8[size_t(outRowBytes)]());
		if (rowBuffer == nullptr)
			return B_NO_MEMORY;
	}

	// For output pixel (x, y) the stored pixel is origin + x * dx + y * dy,
	// with steps in bytes of the stored image.
	const int64 px = pb;
	const int64 py = fRowBytes;
	int64 origin = 0;
	int64 dx = px;
	int64 dy = py;
	switch (fOrientation) {
		case 2: // mirrored left to right
			origin = (w - 1) * px;
			dx = -px;
			dy = py;
			break;
		case 3: // turned half round
			origin = (w - 1) * px + (h - 1) * py;
			dx = -px;
			dy = -py;
			break;
		case 4: // mirrored top to bottom
			origin = (h - 1) * py;
			dx = px;
			dy = -py;
			break;
		case 5: // transposed
			origin = 0;
			dx = py;
			dy = px;
			break;
		case 6: // to be turned clockwise
			origin = (h - 1) * py;
			dx = -py;
			dy = px;
			break;
		case 7: // transversed
			origin = (w - 1) * px + (h - 1) * py;
			dx = -py;
			dy = -px;
			break;
		case 8: // to be turned counter-clockwise
			origin = (w - 1) * px;
			dx = py;
			dy = -px;
			break;
		default:
			break;
	}

	const uint8* source = fBuffer.get();
	for (int32 y = 0; y < outHeight; y++) {
		uint8* out = fDirect != nullptr ? fDirect + int64(y) * fDirectRowBytes : rowBuffer.get();
		const uint8* in = source + origin + int64(y) * dy;
		if (pb == 4) {
			for (int32 x = 0; x < outWidth; x++, in += dx)
				memcpy(out + x * 4, in, 4);
		} else {
			for (int32 x = 0; x < outWidth; x++, in += dx)
				memcpy(out + x * pb, in, size_t(pb));
		}
		if (fDirect == nullptr) {
			if (status_t status = writeAll(fDestination, out, size_t(outRowBytes)); status != B_OK)
				return status;
		}
	}
	fBuffer.reset();
	return B_OK;
}
