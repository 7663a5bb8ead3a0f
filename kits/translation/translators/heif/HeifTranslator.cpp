/*
 * Adapts HeifCodec to the virtual methods of LibraryTranslator. Decode reads the whole source into
 * memory and lets the codec write through a BitmapWriter; Encode opens the source as a bitmap and
 * hands it over with the chosen quality. fSettings ties the parts together: the constructor
 * declares the quality, the configuration view is built over it, and Encode reads it.
 */
#include "HeifTranslator.h"

#include <LibrarySettingsView.h>

#include "HeifCodec.h"
#include <StreamBytes.h>

namespace {

translation_format
HeifFormat()
{
	return LibraryTranslator::MakeFormat(B_HEIF_FORMAT, 0.7f, 0.6f, "image/heic", "HEIF image");
}

translation_format
AvifFormat()
{
	return LibraryTranslator::MakeFormat(B_AVIF_FORMAT, 0.7f, 0.6f, "image/avif", "AVIF image");
}

// Called once, from the constructor, so the list reflects the encoders found then; it is empty
// when libheif has neither.
std::vector<translation_format>
WritableFormats()
{
	std::vector<translation_format> formats;
	if (HeifCodec::CanEncode(HeifCodec::kHeif))
		formats.push_back(HeifFormat());
	if (HeifCodec::CanEncode(HeifCodec::kAvif))
		formats.push_back(AvifFormat());
	return formats;
}

} // namespace

HeifTranslator::HeifTranslator()
	:
	LibraryTranslator({HeifFormat(), AvifFormat()}, WritableFormats()),
	fSettings(TranslatorSettings::Make())
{
	// Any ISO media file: the brands that follow "ftyp" are judged by Identify.
	DeclareSignatures({{4, 4, "ftyp", nullptr}});
	fSettings->Declare("quality", 80, 0, 100);
}

const char*
HeifTranslator::TranslatorName() const
{
	return "HEIF and AVIF images";
}

const char*
HeifTranslator::TranslatorInfo() const
{
	return "Reads the primary image of HEIF and AVIF files and writes them where this "
		   "machine has the encoders, with libheif.";
}

uint32
HeifTranslator::Recognize(const uint8* header, size_t length) const
{
	// Zero stands for a header whose brands are neither HEIF nor AVIF.
	switch (HeifCodec::Identify(header, length)) {
		case HeifCodec::kHeif:
			return B_HEIF_FORMAT;
		case HeifCodec::kAvif:
			return B_AVIF_FORMAT;
		default:
			return 0;
	}
}

status_t
HeifTranslator::Decode(BPositionIO* inSource, BPositionIO* outDestination)
{
	std::vector<uint8> bytes;
	status_t status = StreamBytes::ReadAll(inSource, bytes);
	if (status != B_OK)
		return status;
	// bytes must stay alive until the codec returns, as libheif reads it in place.
	BitmapWriter out(outDestination);
	return HeifCodec::Decode(bytes.data(), bytes.size(), out);
}

status_t
HeifTranslator::Encode(BPositionIO* inSource, uint32 type, BPositionIO* outDestination)
{
	int quality = int(fSettings->Value("quality"));
	BitmapReader in;
	status_t status = in.Open(inSource);
	if (status != B_OK)
		return status;
	// Every type but B_AVIF_FORMAT is written as HEIF.
	return HeifCodec::Encode(in, type == B_AVIF_FORMAT ? HeifCodec::kAvif : HeifCodec::kHeif,
		quality, outDestination);
}

status_t
HeifTranslator::MakeConfigurationView(BMessage*, BView** outView, BRect* outExtent)
{
	// The view is required, the extent optional: a null outExtent is just skipped below.
	if (outView == nullptr)
		return B_BAD_VALUE;
	std::vector<LibrarySettingsView::Control> controls = {
		{LibrarySettingsView::Control::kNumber, "quality", "Quality (0-100):"},
	};
	// The frame is worked out before controls is moved into the view, while its size still counts.
	BRect frame = LibrarySettingsView::PreferredFrame(controls.size());
	*outView = new LibrarySettingsView(frame, "HEIF and AVIF images", fSettings, std::move(controls));
	if (outExtent != nullptr)
		*outExtent = frame;
	return B_OK;
}
