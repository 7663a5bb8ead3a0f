#ifndef LUMO_TIFF_CODEC_H
#define LUMO_TIFF_CODEC_H

#include <BitmapReader.h>
#include <LibraryTranslator.h>
#include <BitmapWriter.h>
#include <DataIO.h>

// libtiff over the kits' streams. The file is read through its RGBA interface,
// so strips, tiles, every bit depth, palettes, grey, RGB(A), CMYK, YCbCr and
// the old JPEG flavours all arrive as 8-bit RGBA; only the first page is read.
class TiffCodec {
public:
	// The translator over this codec: LibraryTranslator(TiffCodec::Description()).
	static LibraryCodec Description();

	// The four byte orders and versions: classic and BigTIFF, II and MM.
	static bool Identify(const uint8* header, size_t length);

	// Reads from the stream's position: offsets in the file count from there.
	// A file cut short keeps the rows above the first strip or tile that is
	// missing, the rest black; when none is there, or the directory is
	// broken, it is an error.
	static status_t Decode(BPositionIO* source, BitmapWriter& out);

	// `compression` is a TIFF compression code: COMPRESSION_NONE, _LZW,
	// _ADOBE_DEFLATE or _PACKBITS. Writes 8-bit RGB, or RGBA with straight
	// alpha when the bitmap has an alpha channel.
	static status_t Encode(BitmapReader& in, uint16 compression, BPositionIO* destination);
	static bool IsSupportedCompression(uint16 compression);
};

#endif
