// The TIFF translator, as LibraryTranslator runs it.
#include "TiffCodec.h"

#include <LibraryTranslator.h>
#include <TranslatorFormats.h>
#include <TranslatorSettings.h>

#define TIFF_DISABLE_DEPRECATED
#include <tiff.h>

// Fills the description by value. Its lambdas capture nothing and forward to the static methods of
// the codec, so whatever varies from call to call comes in through their arguments.
LibraryCodec TiffCodec::Description()
{
	translation_format tiff =
	    LibraryTranslator::MakeFormat(B_TIFF_FORMAT, 0.7f, 0.7f, "image/tiff", "TIFF image");
	LibraryCodec codec{};
	codec.name = "TIFF images";
	codec.info = "Reads TIFF files (first page) and writes them uncompressed, LZW, Deflate or "
	             "PackBits, with libtiff.";
	codec.version = 100;
	codec.readable = {tiff};
	codec.writable = {tiff};
	// Classic TIFF (42) and BigTIFF (43), both byte orders.
	codec.signatures = {{0, 4, "II*\0", nullptr},
	                    {0, 4, "II+\0", nullptr},
	                    {0, 4, "MM\0*", nullptr},
	                    {0, 4, "MM\0+", nullptr}};
	// LZW: lossless, compact and read by everything that reads TIFF.
	codec.settings = {{"compression", COMPRESSION_LZW, 0, 65535}};
	// These values have to stay among the codes IsSupportedCompression accepts: a choice added
	// here alone could be picked, but encode below would write LZW in its place.
	codec.controls = {
	    {SettingsControl::kChoice,
	     "compression",
	     "Compression:",
	     {{"None", COMPRESSION_NONE},
	      {"LZW", COMPRESSION_LZW},
	      {"Deflate", COMPRESSION_ADOBE_DEFLATE},
	      {"PackBits", COMPRESSION_PACKBITS}}},
	};
	codec.recognize = [](const uint8* header, size_t length) -> uint32 {
		return Identify(header, length) ? B_TIFF_FORMAT : 0;
	};
	codec.decode = [](BPositionIO* source, BitmapWriter& out) { return Decode(source, out); };
	codec.encode = [](BitmapReader& in, uint32, const TranslatorSettings& settings,
	                  BPositionIO* destination) {
		// The declared range of 0 to 65535 is that of uint16, so the cast loses nothing of a value
		// within it.
		uint16 compression = uint16(settings.Value("compression"));
		// A setting of 7 (JPEG) is in range but not one of the supported codes, so it becomes LZW
		// and the picture is still written.
		if (!IsSupportedCompression(compression))
			compression = COMPRESSION_LZW;
		return Encode(in, compression, destination);
	};
	return codec;
}
