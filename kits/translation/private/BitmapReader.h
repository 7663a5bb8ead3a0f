#ifndef LUMO_BITMAP_READER_H
#define LUMO_BITMAP_READER_H

// What an encoder reads a bitmap stream through (kit-internal, for
// translators). When the source is a BBitmapStream over a bitmap, the rows
// are read in place; otherwise the stream is read once into a buffer.
// RowBGRA gives any row as 4 bytes per pixel B, G, R, A (B_RGB32 rows with
// alpha 255), converting B_GRAY8, B_CMAP8, B_RGB24 and the big-endian
// spaces on the fly.

#include <memory>

#include <GraphicsDefs.h>
#include <SupportDefs.h>
#include <TranslatorFormats.h>

class BPositionIO;

class BitmapReader {
public:
	BitmapReader() = default;
	BitmapReader(const BitmapReader&) = delete;
	BitmapReader& operator=(const BitmapReader&) = delete;

	// B_NO_TRANSLATOR when the source is not a bitmap stream, B_BAD_DATA
	// for a broken header or short data, B_NO_MEMORY beyond the limits.
	status_t Open(BPositionIO* source);

	int32 Width() const { return fWidth; }
	int32 Height() const { return fHeight; }
	color_space ColorSpace() const { return fHeader.colors; }
	// True when the pixels can carry transparency (B_RGBA32 and the like).
	bool HasAlpha() const;

	// Row y as stored in the source's colour space.
	const uint8* Row(int32 y) const { return fBits + int64(y) * fHeader.rowBytes; }
	// Row y as B, G, R, A; the pointer is valid until the next call.
	const uint8* RowBGRA(int32 y);
	// Row y as the simple file formats store it: the gray bytes when gray,
	// else B, G, R, A with alpha, else B, G, R. out holds Width() pixels.
	void CopyPackedRow(int32 y, bool gray, bool alpha, uint8* out);

private:
	TranslatorBitmap fHeader{};
	int32 fWidth = 0;
	int32 fHeight = 0;
	const uint8* fBits = nullptr;
	std::unique_ptr<uint8[]> fBuffer; // the whole image, when not in place
	std::unique_ptr<uint8[]> fRow;    // one converted row
};

#endif
