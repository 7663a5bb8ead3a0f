#ifndef LUMO_TIFF_CODEC_H
#define LUMO_TIFF_CODEC_H

#include <BitmapReader.h>
#include <LibraryTranslator.h>
#include <BitmapWriter.h>
#include <DataIO.h>

// libtiff over the kits' streams; only the first page is read. Pictures with
// a colour profile to convert from (16-bit RGB and grey, and CMYK, with or
// without alpha) are read as their samples are stored and converted from
// them; simple 8-bit layouts are read row by row; the rest (every other bit
// depth, palettes, YCbCr and the old JPEG flavours) through libtiff's RGBA
// interface, which hands them over as 8-bit RGBA.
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
