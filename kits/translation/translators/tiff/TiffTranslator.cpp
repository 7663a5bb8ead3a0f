/*
 * Adapts the TIFF codec to the translator interface: the streams it is given are wrapped in a
 * BitmapWriter or BitmapReader and passed to TiffCodec, which does the format work. The settings
 * made in the constructor are shared state: the configuration view is built on them, and Encode
 * reads the compression from them at each call.
 */
#include "TiffTranslator.h"

#include <LibrarySettingsView.h>

#include "TiffCodec.h"

#define TIFF_DISABLE_DEPRECATED
#include <tiff.h>

TiffTranslator::TiffTranslator()
	:
	LibraryTranslator({MakeFormat(B_TIFF_FORMAT, 0.7f, 0.7f, "image/tiff", "TIFF image")},
		{MakeFormat(B_TIFF_FORMAT, 0.7f, 0.7f, "image/tiff", "TIFF image")}),
	fSettings(TranslatorSettings::Make())
{
	// Classic TIFF (42) and BigTIFF (43), both byte orders.
	DeclareSignatures({{0, 4, "II*\0", nullptr}, {0, 4, "II+\0", nullptr},
		{0, 4, "MM\0*", nullptr}, {0, 4, "MM\0+", nullptr}});
	// LZW: lossless, compact and read by everything that reads TIFF.
	fSettings->Declare("compression", COMPRESSION_LZW, 0, 65535);
}

const char*
TiffTranslator::TranslatorName() const
{
	return "TIFF images";
}

const char*
TiffTranslator::TranslatorInfo() const
{
	return "Reads TIFF files (first page) and writes them uncompressed, LZW, Deflate or "
		   "PackBits, with libtiff.";
}

// Zero stands for data that is not TIFF.
uint32
TiffTranslator::Recognize(const uint8* header, size_t length) const
{
	return TiffCodec::Identify(header, length) ? B_TIFF_FORMAT : 0;
}

status_t
TiffTranslator::Decode(BPositionIO* inSource, BPositionIO* outDestination)
{
	BitmapWriter out(outDestination);
	return TiffCodec::Decode(inSource, out);
}

status_t
TiffTranslator::Encode(BPositionIO* inSource, uint32, BPositionIO* outDestination)
{
	// The cast is lossless for the declared range of 0 to 65535; a code in that range that the
	// codec cannot write, such as 7 (JPEG), falls back to LZW.
	uint16 compression = uint16(fSettings->Value("compression"));
	if (!TiffCodec::IsSupportedCompression(compression))
		compression = COMPRESSION_LZW;
	BitmapReader in;
	// Opened before the codec is called, so an unreadable bitmap returns its error with nothing
	// written to the destination.
	status_t status = in.Open(inSource);
	if (status != B_OK)
		return status;
	return TiffCodec::Encode(in, compression, outDestination);
}

status_t
TiffTranslator::MakeConfigurationView(BMessage*, BView** outView, BRect* outExtent)
{
	// The view is the result and must have somewhere to go; the extent is optional and may be
	// null.
	if (outView == nullptr)
		return B_BAD_VALUE;
	std::vector<LibrarySettingsView::Control> controls = {
		{LibrarySettingsView::Control::kChoice, "compression", "Compression:",
			{{"None", COMPRESSION_NONE}, {"LZW", COMPRESSION_LZW},
				{"Deflate", COMPRESSION_ADOBE_DEFLATE}, {"PackBits", COMPRESSION_PACKBITS}}},
	};
	// The size has to be taken before the controls are moved into the view, which may leave the
	// vector empty.
	BRect frame = LibrarySettingsView::PreferredFrame(controls.size());
	*outView = new LibrarySettingsView(frame, "TIFF images", fSettings, std::move(controls));
	if (outExtent != nullptr)
		*outExtent = frame;
	return B_OK;
}
