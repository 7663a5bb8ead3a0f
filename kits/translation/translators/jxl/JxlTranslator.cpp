/*
 * Offers JxlCodec as a translator with settings of its own. The constructor declares the formats,
 * signatures and settings; Recognize and Decode hand the file's bytes to the codec. Encode looks
 * the settings up afresh on each call, and the configuration view is built on the same fSettings.
 */
#include "JxlTranslator.h"

#include <LibrarySettingsView.h>

#include "JxlCodec.h"
#include <StreamBytes.h>

JxlTranslator::JxlTranslator()
	:
	LibraryTranslator({MakeFormat(B_JXL_FORMAT, 0.8f, 0.7f, "image/jxl", "JPEG XL image")},
		{MakeFormat(B_JXL_FORMAT, 0.8f, 0.7f, "image/jxl", "JPEG XL image")}),
	fSettings(TranslatorSettings::Make())
{
	// A bare codestream, and the container.
	DeclareSignatures({{0, 2, "\xFF\x0A", nullptr},
		{0, 12, "\0\0\0\x0CJXL \r\n\x87\n", nullptr}});
	// Default, minimum and maximum. Encode and the view's controls use these same keys.
	fSettings->Declare("effort", 7, 1, 9);
	fSettings->Declare("distance", 1.0, 0, 15);
	fSettings->Declare("lossless", 0, 0, 1);
}

const char*
JxlTranslator::TranslatorName() const
{
	return "JPEG XL images";
}

const char*
JxlTranslator::TranslatorInfo() const
{
	return "Reads JPEG XL files (the first frame) and writes them lossy or lossless, with "
		   "libjxl.";
}

uint32
JxlTranslator::Recognize(const uint8* header, size_t length) const
{
	return JxlCodec::Identify(header, length) ? B_JXL_FORMAT : 0;
}

status_t
JxlTranslator::Decode(BPositionIO* inSource, BPositionIO* outDestination)
{
	std::vector<uint8> bytes;
	status_t status = StreamBytes::ReadAll(inSource, bytes);
	if (status != B_OK)
		return status;
	// Made only once the source has been read in full, so a read error leaves without a writer on
	// the destination.
	BitmapWriter out(outDestination);
	return JxlCodec::Decode(bytes.data(), bytes.size(), out);
}

status_t
JxlTranslator::Encode(BPositionIO* inSource, uint32, BPositionIO* outDestination)
{
	int effort = int(fSettings->Value("effort"));
	float distance = float(fSettings->Value("distance"));
	bool lossless = fSettings->Value("lossless") != 0;
	BitmapReader in;
	// A source that cannot be opened as a bitmap ends here, before the codec gets the destination.
	status_t status = in.Open(inSource);
	if (status != B_OK)
		return status;
	return JxlCodec::Encode(in, effort, distance, lossless, outDestination);
}

status_t
JxlTranslator::MakeConfigurationView(BMessage*, BView** outView, BRect* outExtent)
{
	if (outView == nullptr)
		return B_BAD_VALUE;
	std::vector<LibrarySettingsView::Control> controls = {
		{LibrarySettingsView::Control::kNumber, "effort", "Effort (1-9):"},
		{LibrarySettingsView::Control::kNumber, "distance", "Distance (0-15):"},
		{LibrarySettingsView::Control::kCheckBox, "lossless", "Lossless", {}, "distance"},
	};
	// Must come before the controls are moved into the view, since the frame depends on their
	// count.
	BRect frame = LibrarySettingsView::PreferredFrame(controls.size());
	*outView = new LibrarySettingsView(frame, "JPEG XL images", fSettings, std::move(controls));
	// The extent is optional, unlike outView.
	if (outExtent != nullptr)
		*outExtent = frame;
	return B_OK;
}
