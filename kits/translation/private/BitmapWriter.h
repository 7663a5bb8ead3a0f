#ifndef LUMO_BITMAP_WRITER_H
#define LUMO_BITMAP_WRITER_H

// What a decoder writes its rows through (kit-internal, for translators).
//
// Begin checks the size against the limits, writes the bitmap stream's
// header and finds where the rows go: straight into the bitmap when the
// destination is a BBitmapStream, otherwise into a buffer written out by
// RowDone (rows in order) or Finish (the whole image). With an orientation
// other than 1 the rows are collected as stored in the file and turned
// upright in Finish.
//
//   BitmapWriter out(destination);
//   if (status_t s = out.Begin(w, h, B_RGB32, orientation); s != B_OK) return s;
//   for (y...) { decode into out.Row(y); out.RowDone(y); }
//   return out.Finish();
//
// Rows never written stay zero. Nothing here throws; every allocation is
// owned by the writer, so a longjmp out of a library leaves nothing behind
// once the writer's owner is destroyed (keep the writer outside the
// setjmp frame, or destroy it on the error path).
//
// A decoder whose file carries colour information hands the writer its
// ColorTransform: the rows are turned into sRGB in place. Rows done in
// order are converted in bands on the thread pool while the decoder goes
// on with the next, each band soon after it is written, while it is still
// in the cache; Finish converts the last and waits for the rest. Rows in
// any order are converted in Finish. A decoder never touches a row again
// once it is done.

#include <memory>

#include <GraphicsDefs.h>
#include <SupportDefs.h>

class BBitmap;
class ColorTransform;
class BPositionIO;
class WorkGroup;

class BitmapWriter {
public:
	explicit BitmapWriter(BPositionIO* destination);
	~BitmapWriter();
	BitmapWriter(const BitmapWriter&) = delete;
	BitmapWriter& operator=(const BitmapWriter&) = delete;

	// width and height as stored in the file; orientation as EXIF numbers
	// it (1 upright ... 8), anything outside 1..8 taken as 1. random: the
	// decoder writes rows out of order (interlacing), so keep them all.
	status_t Begin(int64 width, int64 height, color_space space, int32 orientation = 1,
	               bool random = false);

	// Row y (0 = top as stored) of the stored image: at least
	// Width() * bytes_per_pixel bytes to fill.
	uint8* Row(int32 y);
	status_t RowDone(int32 y);
	// Writes what is still buffered; the destination is then complete.
	status_t Finish();
	// Finish for a file cut short: the rows that came, and a BBitmapStream
	// destination told that the picture is truncated.
	status_t FinishTruncated();

	// After Begin: the rows are in transform's source layout, which has as
	// many bytes per pixel as the space given to Begin, and become its
	// target layout. B_BAD_VALUE (and nothing changes) for another size.
	status_t SetColorTransform(std::shared_ptr<const ColorTransform> transform);
	bool Converts() const { return fTransform != nullptr; }

	int32 BytesPerRow() const { return fRowBytes; }
	int32 Width() const { return fWidth; }
	int32 Height() const { return fHeight; }
	// True when Row() points into the destination bitmap itself.
	bool Direct() const { return fDirect != nullptr && fBuffer == nullptr; }

private:
	status_t _WriteOriented();
	status_t _WriteZeroRow();
	uint8* _StoredRow(int32 y) const;
	// Rows [begin, end) of the direct bitmap or of the whole buffer: now,
	// or on the pool while the decoder goes on.
	void _Convert(int32 begin, int32 end);
	void _ConvertLater(int32 begin, int32 end);
	void _WaitForConversions();

	BPositionIO* fDestination;
	color_space fSpace = B_NO_COLOR_SPACE;
	int32 fWidth = 0;
	int32 fHeight = 0;
	int32 fRowBytes = 0;
	int32 fPixelBytes = 0;
	int32 fOrientation = 1;
	bool fRandom = false;
	bool fFinished = false;
	bool fSequential = false; // one buffered row, written by RowDone
	uint8* fDirect = nullptr; // the bitmap's memory, when direct
	int32 fDirectRowBytes = 0;
	std::unique_ptr<uint8[]> fBuffer; // one row, or the whole stored image
	int64 fBufferRows = 0;
	int32 fRowsDone = 0; // rows handed on (in order), or the highest done + 1
	std::shared_ptr<const ColorTransform> fTransform;
	int32 fBandRows = 0;
	int32 fRowsConverted = 0; // rows in order converted, or on their way
	// Last, so that it is gone (and done) before the rows it converts.
	std::unique_ptr<WorkGroup> fConversions;
};

#endif
