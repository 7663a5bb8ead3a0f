/*
 * Runs the formats of one LibraryCodec, which supplies the format lists, the settings and the
 * callbacks that recognize, decode and encode. Identify and Translate peek at the first bytes and
 * branch alike: a bitmap stream is to be encoded, and anything else must be recognized by the
 * codec and is decoded to a bitmap. The settings sit in one shared object that the configuration
 * view gets for editing and that is passed to each encode.
 */
#include "LibraryTranslator.h"

#include <BitmapReader.h>
#include <BitmapWriter.h>
#include <DataIO.h>
#include <ImageTranslator.h>
#include <SettingsViews.h>

#include <cstring>

namespace {

constexpr uint8 kBitmapMagic[4] = {'b', 'i', 't', 's'};

bool
IsBitmapStream(const uint8* header, size_t length)
{
	// The length is tested first, so memcmp never looks at bytes that were not read. The peeked
	// buffer holds kHeaderBytes at most, so the bitmap header must not be larger than that.
	return length >= B_TRANSLATOR_BITMAP_HEADER_SIZE && memcmp(header, kBitmapMagic, 4) == 0;
}

// The first bytes of the stream, leaving its position where it was.
size_t
PeekHeader(BPositionIO* source, uint8* header, size_t size)
{
	// A stream without a position or with a failing read counts as empty. Only the returned number
	// of bytes is set in `header`, so a codec's recognize has to respect the length, zero
	// included.
	off_t position = source->Position();
	if (position < 0)
		return 0;
	ssize_t got = source->ReadAt(position, header, size);
	return got < 0 ? 0 : size_t(got);
}

void
FillInfo(translator_info* info, const translation_format& format)
{
	info->type = format.type;
	// Zero names no translator; the id is the roster's to give.
	info->translator = 0;
	info->group = format.group;
	info->quality = format.quality;
	info->capability = format.capability;
	strncpy(info->name, format.name, sizeof(info->name) - 1);
	// strncpy writes no terminating zero when the source fills the space, so the last byte is set
	// by hand.
	info->name[sizeof(info->name) - 1] = '\0';
	strncpy(info->MIME, format.MIME, sizeof(info->MIME) - 1);
	info->MIME[sizeof(info->MIME) - 1] = '\0';
}

} // namespace

LibraryTranslator::LibraryTranslator(LibraryCodec codec)
	:
	fCodec(std::move(codec)),
	fSettings(TranslatorSettings::Make())
{
	for (const LibraryCodec::Setting& setting : fCodec.settings)
		fSettings->Declare(setting.name, setting.initial, setting.minimum, setting.maximum);
	// One description of the bitmap stream for every translator.
	const translation_format& bitmap = ImageTranslator::kBitmapFormat;
	// The bitmap format goes last in both lists. Identify relies on that when it reports
	// fInputs.back(), and Translate when it takes fOutputs.front() as the codec's first own
	// format. A codec that only reads has the bitmap as an output but not as an input.
	fInputs = fCodec.readable;
	if (!fCodec.writable.empty())
		fInputs.push_back(bitmap);
	fOutputs = fCodec.writable;
	fOutputs.push_back(bitmap);
}

translation_format
LibraryTranslator::MakeFormat(uint32 type, float quality, float capability, const char* mime,
	const char* name)
{
	// Zeroed first, so the strncpy calls below, which stop one byte short, leave both strings
	// terminated.
	translation_format format{};
	format.type = type;
	format.group = B_TRANSLATOR_BITMAP;
	format.quality = quality;
	format.capability = capability;
	strncpy(format.MIME, mime, sizeof(format.MIME) - 1);
	strncpy(format.name, name, sizeof(format.name) - 1);
	return format;
}

const translation_format*
LibraryTranslator::InputFormats(int32* outCount) const
{
	if (outCount != nullptr)
		*outCount = int32(fInputs.size());
	return fInputs.data();
}

const translation_format*
LibraryTranslator::OutputFormats(int32* outCount) const
{
	if (outCount != nullptr)
		*outCount = int32(fOutputs.size());
	return fOutputs.data();
}

const translation_format*
LibraryTranslator::_Readable(uint32 type) const
{
	// Searches the codec's own list rather than fInputs, so the added bitmap entry is not taken
	// for a file format.
	for (const translation_format& format : fCodec.readable) {
		if (format.type == type)
			return &format;
	}
	return nullptr;
}

const translation_format*
LibraryTranslator::_Writable(uint32 type) const
{
	for (const translation_format& format : fCodec.writable) {
		if (format.type == type)
			return &format;
	}
	return nullptr;
}

status_t
LibraryTranslator::Identify(BPositionIO* inSource, const translation_format*, BMessage*,
	translator_info* outInfo, uint32 outType)
{
	if (inSource == nullptr)
		return B_BAD_VALUE;
	uint8 header[kHeaderBytes];
	size_t length = PeekHeader(inSource, header, sizeof(header));

	if (IsBitmapStream(header, length)) {
		// A bitmap to be written, into our format or the first of them.
		if (fCodec.writable.empty() || outType == B_TRANSLATOR_BITMAP)
			return B_NO_TRANSLATOR;
		if (outType != 0 && _Writable(outType) == nullptr)
			return B_NO_TRANSLATOR;
		if (outInfo != nullptr)
			FillInfo(outInfo, fInputs.back());
		return B_OK;
	}

	const translation_format* format = _Readable(fCodec.recognize(header, length));
	if (format == nullptr)
		return B_NO_TRANSLATOR;
	// A file can only become a bitmap; going from one file format to another takes two
	// translations.
	if (outType != 0 && outType != B_TRANSLATOR_BITMAP)
		return B_NO_TRANSLATOR;
	if (outInfo != nullptr)
		FillInfo(outInfo, *format);
	return B_OK;
}

status_t
LibraryTranslator::Translate(BPositionIO* inSource, const translator_info*, BMessage*,
	uint32 outType, BPositionIO* outDestination)
{
	if (inSource == nullptr || outDestination == nullptr)
		return B_BAD_VALUE;
	uint8 header[kHeaderBytes];
	// The peek does not move the stream, so the reader or decoder below still starts at the first
	// byte.
	size_t length = PeekHeader(inSource, header, sizeof(header));

	if (IsBitmapStream(header, length)) {
		if (fCodec.writable.empty() || outType == B_TRANSLATOR_BITMAP)
			return B_NO_TRANSLATOR;
		// The test for an empty `writable` has to come before this: without writable formats the
		// front of fOutputs would be the bitmap itself.
		if (outType == 0)
			outType = fOutputs.front().type;
		if (_Writable(outType) == nullptr)
			return B_NO_TRANSLATOR;
		BitmapReader in;
		if (status_t status = in.Open(inSource); status != B_OK)
			return status;
		return fCodec.encode(in, outType, *fSettings, outDestination);
	}

	if (_Readable(fCodec.recognize(header, length)) == nullptr)
		return B_NO_TRANSLATOR;
	if (outType != 0 && outType != B_TRANSLATOR_BITMAP)
		return B_NO_TRANSLATOR;
	BitmapWriter out(outDestination);
	return fCodec.decode(inSource, out);
}

const translator_signature* LibraryTranslator::Signatures(int32* outCount) const
{
	if (outCount != nullptr)
		*outCount = int32(fCodec.signatures.size());
	return fCodec.signatures.data();
}

status_t
LibraryTranslator::MakeConfigurationView(BMessage*, BView** outView, BRect* outExtent)
{
	if (outView == nullptr)
		return B_BAD_VALUE;
	*outView = nullptr;
	if (fCodec.controls.empty())
		return B_NO_TRANSLATOR;
	BRect frame = SettingsViews::PreferredFrame(fCodec.controls.size());
	// The view gets the same settings object, not a copy, so a change made there reaches the next
	// encode. The extent is written only on success.
	status_t status = SettingsViews::Make(frame, fCodec.name, fSettings, fCodec.controls, outView);
	if (status == B_OK && outExtent != nullptr)
		*outExtent = frame;
	return status;
}

status_t LibraryTranslator::OpenFrames(BPositionIO* inSource, FrameSource** outFrames)
{
	if (fCodec.openFrames == nullptr)
		return BTranslator::OpenFrames(inSource, outFrames);
	*outFrames = nullptr;
	// The frames are read from the beginning, wherever earlier calls left the stream.
	inSource->Seek(0, SEEK_SET);
	return fCodec.openFrames(inSource, outFrames);
}
