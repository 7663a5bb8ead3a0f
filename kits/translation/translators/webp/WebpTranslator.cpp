/*
 * Turns WebP streams into bitmaps and back, leaving the pixel work to WebpCodec. Decode reads the
 * whole file into memory first, while Encode hands the codec a reader over the source bitmap. The
 * settings declared in the constructor are looked up on each encode, and MakeConfigurationView
 * gives the same fSettings to the view it builds.
 */
#include "WebpTranslator.h"

#include <LibrarySettingsView.h>

#include <StreamBytes.h>
#include "WebpCodec.h"

WebpTranslator::WebpTranslator()
	:
	LibraryTranslator({MakeFormat(B_WEBP_FORMAT, 0.8f, 0.7f, "image/webp", "WebP image")},
		{MakeFormat(B_WEBP_FORMAT, 0.8f, 0.7f, "image/webp", "WebP image")}),
	fSettings(TranslatorSettings::Make())
{
	// The mask skips bytes 4 to 7, the RIFF size field, which differs from file to file; the other
	// eight must match.
	DeclareSignatures({{0, 12, "RIFF\0\0\0\0WEBP", "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"}});
	fSettings->Declare("quality", 90, 0, 100);
	fSettings->Declare("lossless", 0, 0, 1);
}

const char*
WebpTranslator::TranslatorName() const
{
	return "WebP images";
}

const char*
WebpTranslator::TranslatorInfo() const
{
	return "Reads still WebP files and writes them lossy or lossless, with libwebp.";
}

uint32
WebpTranslator::Recognize(const uint8* header, size_t length) const
{
	return WebpCodec::Identify(header, length) ? B_WEBP_FORMAT : 0;
}

status_t
WebpTranslator::Decode(BPositionIO* inSource, BPositionIO* outDestination)
{
	std::vector<uint8> bytes;
	status_t status = StreamBytes::ReadAll(inSource, bytes);
	if (status != B_OK)
		return status;
	BitmapWriter out(outDestination);
	return WebpCodec::Decode(bytes.data(), bytes.size(), out);
}

status_t
WebpTranslator::Encode(BPositionIO* inSource, uint32, BPositionIO* outDestination)
{
	float quality = float(fSettings->Value("quality"));
	bool lossless = fSettings->Value("lossless") != 0;
	BitmapReader in;
	status_t status = in.Open(inSource);
	if (status != B_OK)
		return status;
	return WebpCodec::Encode(in, quality, lossless, outDestination);
}

status_t
WebpTranslator::MakeConfigurationView(BMessage*, BView** outView, BRect* outExtent)
{
	if (outView == nullptr)
		return B_BAD_VALUE;
	std::vector<LibrarySettingsView::Control> controls = {
		{LibrarySettingsView::Control::kNumber, "quality", "Quality (0-100):"},
		{LibrarySettingsView::Control::kCheckBox, "lossless", "Lossless"},
	};
	// The number of controls decides the frame, so it is asked for before the list is moved into
	// the view.
	BRect frame = LibrarySettingsView::PreferredFrame(controls.size());
	*outView = new LibrarySettingsView(frame, "WebP images", fSettings, std::move(controls));
	if (outExtent != nullptr)
		*outExtent = frame;
	return B_OK;
}
