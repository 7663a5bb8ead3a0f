#ifndef LUMO_WEBP_CODEC_H
#define LUMO_WEBP_CODEC_H

#include <BitmapReader.h>
#include <LibraryTranslator.h>
#include <BitmapWriter.h>
#include <DataIO.h>

// libwebp: lossy and lossless, with or without alpha; of an animation, the
// first frame.
class WebpCodec {
public:
	// The translator over this codec: LibraryTranslator(WebpCodec::Description()).
	static LibraryCodec Description();

	// "RIFF", a size, "WEBP".
	static bool Identify(const uint8* header, size_t length);

	// Decodes to B, G, R, A with straight alpha. A truncated file gives the
	// rows that could be decoded, the rest black and transparent; one with
	// no decodable row is an error. The EXIF orientation, if any, is applied.
	static status_t Decode(const uint8* data, size_t length, BitmapWriter& out);

	// `quality` from 0 to 100; lossless keeps every pixel exactly, including
	// the colour under transparent ones.
	static status_t Encode(BitmapReader& in, float quality, bool lossless,
		BPositionIO* destination);
};

#endif
