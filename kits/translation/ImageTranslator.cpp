/*
 * Supplies the shared half of an image translator: it sorts sources into bitmap streams, which go
 * to Encode, and image files, which IdentifyImage checks before Decode or a plain copy. The format
 * lists built in the constructor decide which types Identify and Translate accept, and fWrites
 * opens the encoding direction. Both methods test the source at its current position and seek back
 * there after IdentifyImage, so that decoding or copying starts at the image's first byte.
 */
#include <ImageTranslator.h>

#include <cstring>

#include <BitmapReader.h>
#include <DataIO.h>
#include <TranslatorFormats.h>

const translation_format ImageTranslator::kBitmapFormat = {
	B_TRANSLATOR_BITMAP,
	B_TRANSLATOR_BITMAP,
	0.4f,
	0.6f,
	"image/x-lumo-bitmap",
	"Bitmap stream",
};

namespace {

const uint32 kCopyChunk = 256 * 1024;

bool isBitmapStream(BPositionIO* source)
{
	uint8 magic[4];
	if (source->ReadAt(source->Position(), magic, 4) != 4)
		return false;
	return (uint32(magic[0]) << 24 | uint32(magic[1]) << 16 | uint32(magic[2]) << 8
			   | magic[3])
		== B_TRANSLATOR_BITMAP;
}

} // namespace

ImageTranslator::ImageTranslator(const char* name, const char* info, int32 version,
	std::vector<translation_format> own, bool writes)
	: fName(name), fInfo(info), fVersion(version), fWrites(writes)
{
	for (translation_format& format : own)
		format.group = B_TRANSLATOR_BITMAP;
	fInputs = own;
	// A writer also takes bitmap streams, and its own formats come ahead of the bitmap one in
	// fOutputs, so fOutputs[0] is the format Translate encodes to when no type is asked for.
	if (writes) {
		fInputs.push_back(kBitmapFormat);
		fOutputs = own;
	}
	fOutputs.push_back(kBitmapFormat);
}

const translation_format* ImageTranslator::InputFormats(int32* outCount) const
{
	if (outCount != nullptr)
		*outCount = int32(fInputs.size());
	return fInputs.data();
}

const translation_format* ImageTranslator::OutputFormats(int32* outCount) const
{
	if (outCount != nullptr)
		*outCount = int32(fOutputs.size());
	return fOutputs.data();
}

// The bitmap type is left out although a writer has it in fInputs, so it cannot be chosen as an
// encoding target.
bool ImageTranslator::_IsOwnType(uint32 type) const
{
	for (const translation_format& format : fInputs) {
		if (format.type == type && type != B_TRANSLATOR_BITMAP)
			return true;
	}
	return false;
}

void ImageTranslator::FillInfo(translator_info* outInfo, uint32 type) const
{
	// A type that is not listed falls back to the first entry, so fInputs must not be empty.
	const translation_format* format = &fInputs[0];
	for (const translation_format& candidate : fInputs) {
		if (candidate.type == type) {
			format = &candidate;
			break;
		}
	}
	outInfo->type = format->type;
	outInfo->group = B_TRANSLATOR_BITMAP;
	outInfo->quality = format->quality;
	outInfo->capability = format->capability;
	strncpy(outInfo->name, format->name, sizeof(outInfo->name) - 1);
	outInfo->name[sizeof(outInfo->name) - 1] = '\0';
	strncpy(outInfo->MIME, format->MIME, sizeof(outInfo->MIME) - 1);
	outInfo->MIME[sizeof(outInfo->MIME) - 1] = '\0';
}

status_t ImageTranslator::Identify(BPositionIO* inSource, const translation_format*,
	BMessage*, translator_info* outInfo, uint32 outType)
{
	if (inSource == nullptr || outInfo == nullptr)
		return B_BAD_VALUE;
	// Zero leaves the output open; an own type is accepted only when this translator writes.
	if (outType != 0 && outType != B_TRANSLATOR_BITMAP && !(fWrites && _IsOwnType(outType)))
		return B_NO_TRANSLATOR;

	if (isBitmapStream(inSource)) {
		// A bitmap is ours to encode, never to turn into a bitmap again.
		if (!fWrites || outType == B_TRANSLATOR_BITMAP)
			return B_NO_TRANSLATOR;
		*outInfo = {};
		outInfo->type = B_TRANSLATOR_BITMAP;
		outInfo->group = B_TRANSLATOR_BITMAP;
		outInfo->quality = kBitmapFormat.quality;
		outInfo->capability = kBitmapFormat.capability;
		strcpy(outInfo->name, kBitmapFormat.name);
		strcpy(outInfo->MIME, kBitmapFormat.MIME);
		return B_OK;
	}

	*outInfo = {};
	off_t start = inSource->Position();
	status_t status = IdentifyImage(inSource, outInfo);
	inSource->Seek(start, SEEK_SET);
	return status;
}

status_t ImageTranslator::Translate(BPositionIO* inSource, const translator_info*,
	BMessage*, uint32 outType, BPositionIO* outDestination)
{
	if (inSource == nullptr || outDestination == nullptr)
		return B_BAD_VALUE;

	if (isBitmapStream(inSource)) {
		if (!fWrites)
			return B_NO_TRANSLATOR;
		uint32 type = outType == 0 ? fOutputs[0].type : outType;
		if (!_IsOwnType(type))
			return B_NO_TRANSLATOR;
		BitmapReader reader;
		if (status_t status = reader.Open(inSource); status != B_OK)
			return status;
		return Encode(reader, type, outDestination);
	}

	off_t start = inSource->Position();
	translator_info info{};
	status_t status = IdentifyImage(inSource, &info);
	inSource->Seek(start, SEEK_SET);
	if (status != B_OK)
		return status;

	if (outType == 0 || outType == B_TRANSLATOR_BITMAP)
		return Decode(inSource, outDestination);
	// Only the type just identified can be passed through; turning one own format into another
	// would take a decode and an encode, which is not done in one call.
	if (outType != info.type)
		return B_NO_TRANSLATOR;

	// The same format out as in: the file is copied as it is.
	std::vector<uint8> chunk(kCopyChunk);
	while (true) {
		ssize_t n = inSource->Read(chunk.data(), chunk.size());
		if (n < 0)
			return status_t(n);
		if (n == 0)
			return B_OK;
		if (status_t written = write_all(outDestination, chunk.data(), size_t(n));
			written != B_OK)
			return written;
	}
}

// Refuses every type, so a translator constructed with writes set has to supply its own Encode.
status_t ImageTranslator::Encode(BitmapReader&, uint32, BPositionIO*)
{
	return B_NO_TRANSLATOR;
}

// Short reads are continued where they ended: of 10 bytes wanted, a read of 6 leaves 4 to fetch at
// position + 6. If the data ends first the result is B_ILLEGAL_DATA, and the buffer may be partly
// filled.
status_t read_exactly_at(BPositionIO* source, off_t position, void* buffer, size_t size)
{
	auto* bytes = static_cast<uint8*>(buffer);
	while (size > 0) {
		ssize_t n = source->ReadAt(position, bytes, size);
		if (n < 0)
			return status_t(n);
		if (n == 0)
			return B_ILLEGAL_DATA;
		bytes += n;
		position += n;
		size -= size_t(n);
	}
	return B_OK;
}

status_t write_all(BPositionIO* destination, const void* data, size_t size)
{
	const auto* bytes = static_cast<const uint8*>(data);
	while (size > 0) {
		ssize_t n = destination->Write(bytes, size);
		if (n < 0)
			return status_t(n);
		// A write that takes nothing is an error, since size would never shrink and the loop would
		// not end.
		if (n == 0)
			return B_IO_ERROR;
		bytes += n;
		size -= size_t(n);
	}
	return B_OK;
}

const translator_signature* ImageTranslator::Signatures(int32* outCount) const
{
	if (outCount != nullptr)
		*outCount = int32(fSignatures.size());
	return fSignatures.data();
}
