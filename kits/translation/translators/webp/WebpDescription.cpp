// The WebP translator, as LibraryTranslator runs it.
#include "WebpCodec.h"
#include "WebpFrameSource.h"

#include <LibraryTranslator.h>
#include <StreamBytes.h>
#include <TranslatorFormats.h>
#include <TranslatorSettings.h>

// Ties the codec, which works on bytes in memory, to the streams and stored settings of
// LibraryTranslator.
LibraryCodec WebpCodec::Description()
{
	translation_format webp =
	    LibraryTranslator::MakeFormat(B_WEBP_FORMAT, 0.8f, 0.7f, "image/webp", "WebP image");
	LibraryCodec codec{};
	codec.name = "WebP images";
	codec.info =
	    "Reads WebP files, still and animated, and writes them lossy or lossless, with libwebp.";
	codec.version = 100;
	codec.readable = {webp};
	codec.writable = {webp};
	// The mask has zeros over bytes 4 to 7, the RIFF size, which differs from file to file; the
	// other eight bytes must match.
	codec.signatures = {{0, 12, "RIFF\0\0\0\0WEBP", "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"}};
	codec.settings = {{"quality", 90, 0, 100}, {"lossless", 0, 0, 1}};
	codec.controls = {
	    {SettingsControl::kNumber, "quality", "Quality (0-100):"},
	    {SettingsControl::kCheckBox, "lossless", "Lossless"},
	};
	codec.recognize = [](const uint8* header, size_t length) -> uint32 {
		return Identify(header, length) ? B_WEBP_FORMAT : 0;
	};
	codec.decode = [](BPositionIO* source, BitmapWriter& out) {
		std::vector<uint8> bytes;
		// Decode takes the whole file as one block, so the stream is read to its end first. The
		// vector outlives the call, as the decoder reads from it in place.
		status_t status = StreamBytes::ReadAll(source, bytes);
		return status != B_OK ? status : Decode(bytes.data(), bytes.size(), out);
	};
	codec.encode = [](BitmapReader& in, uint32, const TranslatorSettings& settings,
	                  BPositionIO* destination) {
		// The settings are whole numbers: quality becomes a float, and a nonzero lossless switches
		// that mode on.
		return Encode(in, float(settings.Value("quality")), settings.Value("lossless") != 0,
		              destination);
	};
	codec.openFrames = WebpFrameSource::Open;
	return codec;
}
