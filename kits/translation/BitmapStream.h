#ifndef LUMO_BITMAP_STREAM_H
#define LUMO_BITMAP_STREAM_H

// A bitmap seen as the bitmap stream of TranslatorFormats.h.
//
// Made over a bitmap, the stream reads that bitmap out: the 32-byte header,
// then its rows. Made empty, it is a destination: the header written first
// makes a new bitmap of those bounds and colour space, and the bytes
// written after it land straight in the bitmap's memory.
//
// Ownership: the stream owns its bitmap, the one it was given included,
// until DetachBitmap hands it back; after that the stream never frees or
// touches it again. A stream made over a bitmap the caller keeps must be
// detached before it is destroyed.

#include <DataIO.h>
#include <TranslatorFormats.h>

class BBitmap;

class BBitmapStream : public BPositionIO {
public:
	explicit BBitmapStream(BBitmap* bitmap = nullptr);
	~BBitmapStream() override;

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;
	off_t Size() const;

	// Hands the bitmap to the caller: B_OK, B_BAD_VALUE for a null
	// argument, B_ERROR when there is none (never made, or detached).
	status_t DetachBitmap(BBitmap** outBitmap);

	// Kit-internal, for decoders writing rows in place: the bitmap being
	// built or read (null before a header was written, or once detached).
	BBitmap* Bitmap() const { return fDetached ? nullptr : fBitmap; }
	// Kit-internal: the decoder met the end of a file cut short; the bitmap
	// holds the rows that came, the rest zero.
	void SetTruncated() { fTruncated = true; }
	bool IsTruncated() const { return fTruncated; }
	// Kit-internal: makes the bitmap for header at once, as writing the
	// header would, and leaves the position after the header. Its pixels
	// are not cleared: the caller writes them all. B_BAD_VALUE
	// for a header beyond the limits, B_NO_MEMORY when it cannot be had,
	// B_NOT_ALLOWED when the stream already has a bitmap.
	status_t BeginBitmap(const TranslatorBitmap& header);
	// Kit-internal, for pictures decoded ahead of need: a header whose
	// bitmap would take more than bytes is refused (B_NO_MEMORY) before
	// any of its memory is taken, unless the bitmap would lie in memory
	// this process holds for it already; 0, the default, sets no limit.
	void SetSizeLimit(uint64 bytes) { fSizeLimit = bytes; }
	// The bytes the refused header's bitmap would have taken; 0 when no
	// header was refused for its size.
	uint64 RefusedBytes() const { return fRefusedBytes; }

private:
	status_t _MakeBitmap(const TranslatorBitmap& header, bool clear);

	BBitmap* fBitmap = nullptr;
	bool fDetached = false;
	bool fTruncated = false;
	TranslatorBitmap fHeader{};
	uint8 fHeaderBytes[B_TRANSLATOR_BITMAP_HEADER_SIZE] = {};
	off_t fHeaderFill = 0; // header bytes written so far (destination use)
	off_t fPosition = 0;
	off_t fSize = 0;
	uint64 fSizeLimit = 0;
	uint64 fRefusedBytes = 0;
};

#endif
