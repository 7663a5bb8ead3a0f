// The JPEG XL translator, as LibraryTranslator runs it.
#include "JxlCodec.h"
#include "JxlFrameSource.h"

#include <LibraryTranslator.h>
#include <StreamBytes.h>
#include <TranslatorFormats.h>
#include <TranslatorSettings.h>

// The keys effort, distance and lossless tie three places together: the settings declared here,
// the controls shown for them, and the lookups in the encode callback. A renamed key must change
// in all three.
LibraryCodec JxlCodec::Description()
{
	translation_format jxl =
	    LibraryTranslator::MakeFormat(B_JXL_FORMAT, 0.8f, 0.7f, "image/jxl", "JPEG XL image");
	LibraryCodec codec{};
	codec.name = "JPEG XL images";
	codec.info = "Reads JPEG XL files, still and animated, and writes them lossy or lossless, with "
	             "libjxl.";
	codec.version = 100;
	codec.readable = {jxl};
	codec.writable = {jxl};
	// A bare codestream, and the container.
	codec.signatures = {{0, 2, "\xFF\x0A", nullptr}, {0, 12, "\0\0\0\x0CJXL \r\n\x87\n", nullptr}};
	// Distance 1 is visually lossless.
	codec.settings = {{"effort", 7, 1, 9}, {"distance", 1.0, 0, 15}, {"lossless", 0, 0, 1}};
	codec.controls = {
	    {SettingsControl::kNumber, "effort", "Effort (1-9):"},
	    {SettingsControl::kNumber, "distance", "Distance (0-15):"},
	    {SettingsControl::kCheckBox, "lossless", "Lossless", {}, "distance"},
	};
	// Identify only says yes or no, so a match is turned into the format code and 0 stands for no
	// match.
	codec.recognize = [](const uint8* header, size_t length) -> uint32 {
		return Identify(header, length) ? B_JXL_FORMAT : 0;
	};
	// Decode needs the file in one contiguous buffer, so it is read whole first; a read error is
	// returned before the codec sees a byte.
	codec.decode = [](BPositionIO* source, BitmapWriter& out) {
		std::vector<uint8> bytes;
		status_t status = StreamBytes::ReadAll(source, bytes);
		return status != B_OK ? status : Decode(bytes.data(), bytes.size(), out);
	};
	// The format argument goes unnamed since there is just one writable format to choose.
	codec.encode = [](BitmapReader& in, uint32, const TranslatorSettings& settings,
	                  BPositionIO* destination) {
		return Encode(in, int(settings.Value("effort")), float(settings.Value("distance")),
		              settings.Value("lossless") != 0, destination);
	};
	// Animations are stepped through by this path, which answers B_NO_TRANSLATOR for a still.
	codec.openFrames = JxlFrameSource::Open;
	return codec;
}
