// The HEIF and AVIF translator, as LibraryTranslator runs it.
#include "HeifCodec.h"

#include "AvifSequenceFrameSource.h"

#include <LibraryTranslator.h>
#include <StreamBytes.h>
#include <TranslatorFormats.h>
#include <TranslatorSettings.h>

// Gathers what a translator needs to know about this codec into one LibraryCodec: formats,
// signature, the quality setting and its control, and the callbacks. Recognition goes by the
// brands in the header. Still images are read whole into memory and decoded by libheif, while
// openFrames leads to the dav1d frame source. The writable list depends on CanEncode at the time
// of the call, so it may be empty.
LibraryCodec HeifCodec::Description()
{
	translation_format heif =
	    LibraryTranslator::MakeFormat(B_HEIF_FORMAT, 0.7f, 0.6f, "image/heic", "HEIF image");
	translation_format avif =
	    LibraryTranslator::MakeFormat(B_AVIF_FORMAT, 0.7f, 0.6f, "image/avif", "AVIF image");
	LibraryCodec codec{};
	codec.name = "HEIF and AVIF images";
	codec.info = "Reads the primary image of HEIF and AVIF files and writes them where this "
	             "machine has the encoders, with libheif; plays AVIF image sequences with dav1d.";
	codec.version = 100;
	codec.readable = {heif, avif};
	// The formats whose encoders this machine has, HEIF first.
	if (CanEncode(kHeif))
		codec.writable.push_back(heif);
	if (CanEncode(kAvif))
		codec.writable.push_back(avif);
	// Any ISO media file: the brands that follow "ftyp" are judged by Identify.
	codec.signatures = {{4, 4, "ftyp", nullptr}};
	// Default 80, range 0 to 100; encode and the control below find the setting by this same name.
	codec.settings = {{"quality", 80, 0, 100}};
	codec.controls = {
	    {SettingsControl::kNumber, "quality", "Quality (0-100):"},
	};
	codec.recognize = [](const uint8* header, size_t length) -> uint32 {
		switch (Identify(header, length)) {
			case kHeif:
				return B_HEIF_FORMAT;
			case kAvif:
				return B_AVIF_FORMAT;
			default:
				return 0;
		}
	};
	// bytes has to outlive Decode, because libheif reads from the buffer without copying it.
	codec.decode = [](BPositionIO* source, BitmapWriter& out) {
		std::vector<uint8> bytes;
		status_t status = StreamBytes::ReadAll(source, bytes);
		return status != B_OK ? status : Decode(bytes.data(), bytes.size(), out);
	};
	codec.openFrames = AvifSequenceFrameSource::Open;
	codec.encode = [](BitmapReader& in, uint32 type, const TranslatorSettings& settings,
	                  BPositionIO* destination) {
		return Encode(in, type == B_AVIF_FORMAT ? kAvif : kHeif, int(settings.Value("quality")),
		              destination);
	};
	return codec;
}
