#ifndef LUMO_JXL_CODEC_H
#define LUMO_JXL_CODEC_H

#include <BitmapReader.h>
#include <LibraryTranslator.h>
#include <BitmapWriter.h>
#include <DataIO.h>

// libjxl, decoding and encoding on its thread pool. Orientation is applied
// by the decoder; of an animation the first frame is read.
class JxlCodec {
public:
	// The translator over this codec: LibraryTranslator(JxlCodec::Description()).
	static LibraryCodec Description();

	// The bare codestream (FF 0A) and the container ("JXL " box).
	static bool Identify(const uint8* header, size_t length);

	// A truncated file gives what the decoder can show of it (a progressive
	// file its coarser passes), or an error when nothing can be shown.
	static status_t Decode(const uint8* data, size_t length, BitmapWriter& out);

	// `effort` 1 (fastest) to 9; `distance` 0 to 15, 1 being visually
	// lossless; `lossless` ignores distance and keeps every pixel.
	static status_t Encode(BitmapReader& in, int effort, float distance, bool lossless,
		BPositionIO* destination);
};

#endif
