#ifndef LUMO_HEIF_CODEC_H
#define LUMO_HEIF_CODEC_H

#include <BitmapReader.h>
#include <LibraryTranslator.h>
#include <BitmapWriter.h>
#include <DataIO.h>

// libheif: the primary image of a HEIF (HEVC) or AVIF (AV1) file, with its
// rotation, mirroring and crop applied as the library does by default.
class HeifCodec {
public:
	// The translator over this codec: LibraryTranslator(HeifCodec::Description()).
	static LibraryCodec Description();

	enum Kind { kNotHeif, kHeif, kAvif };

	// From the "ftyp" box: its major and compatible brands.
	static Kind Identify(const uint8* header, size_t length);

	// Any decoding error, a truncated file included, is an error.
	static status_t Decode(const uint8* data, size_t length, BitmapWriter& out);

	// Whether libheif has an encoder for the kind on this machine.
	static bool CanEncode(Kind kind);
	// `quality` from 0 to 100.
	static status_t Encode(BitmapReader& in, Kind kind, int quality, BPositionIO* destination);
};

#endif
