#include <TranslationUtils.h>

#include <Application.h>
#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <DecodeCache.h>
#include <FileDecoder.h>
#include <Resources.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

namespace {

thread_local status_t sLastStatus = B_OK;

} // namespace

BBitmap* BTranslationUtils::GetBitmap(const char* path, BTranslatorRoster* roster)
{
	if (path == nullptr) {
		sLastStatus = B_BAD_VALUE;
		return nullptr;
	}
	BBitmap* bitmap = nullptr;
	// Pictures decoded ahead are decoded with the default roster; a roster
	// of the caller's own may read the file otherwise.
	if (roster == nullptr)
		sLastStatus = DecodeCache::Default().Acquire(path, &bitmap);
	else
		sLastStatus = FileDecoder::DecodeFile(path, &bitmap, roster);
	return bitmap;
}

BBitmap* BTranslationUtils::GetBitmapFile(const char* path, BTranslatorRoster* roster)
{
	return GetBitmap(path, roster);
}

// A stream that already is a bitmap stream needs no translator: its bytes
// go into the bitmap as they are.
static status_t copyBitmapStream(BPositionIO* source, BBitmapStream* destination)
{
	uint8 buffer[64 * 1024];
	off_t position = source->Position();
	while (true) {
		off_t size = 0;
		if (destination->Bitmap() != nullptr && destination->GetSize(&size) == B_OK
			&& destination->Position() >= size)
			break; // complete; what follows is not ours
		ssize_t n = source->ReadAt(position, buffer, sizeof(buffer));
		if (n < 0)
			return status_t(n);
		if (n == 0)
			break;
		ssize_t written = destination->Write(buffer, size_t(n));
		if (written < 0)
			return status_t(written);
		position += n;
		if (written < n)
			break; // past the end of the picture
	}
	off_t size = 0;
	destination->GetSize(&size);
	if (destination->Bitmap() == nullptr || destination->Position() < size)
		return B_BAD_DATA;
	return B_OK;
}

static bool startsAsBitmapStream(BPositionIO* source)
{
	uint8 magic[4];
	return source->ReadAt(source->Position(), magic, 4) == 4
		&& (uint32(magic[0]) << 24 | uint32(magic[1]) << 16 | uint32(magic[2]) << 8 | magic[3])
		== B_TRANSLATOR_BITMAP;
}

BBitmap* BTranslationUtils::GetBitmap(BPositionIO* stream, BTranslatorRoster* roster)
{
	if (stream == nullptr) {
		sLastStatus = B_BAD_VALUE;
		return nullptr;
	}
	if (roster == nullptr)
		roster = BTranslatorRoster::Default();
	BBitmapStream bitmapStream;
	status_t status = startsAsBitmapStream(stream)
		? copyBitmapStream(stream, &bitmapStream)
		: roster->Translate(stream, nullptr, nullptr, &bitmapStream, B_TRANSLATOR_BITMAP);
	BBitmap* bitmap = nullptr;
	if (status == B_OK)
		status = bitmapStream.DetachBitmap(&bitmap);
	// The picture is returned all the same, with what could be decoded.
	if (status == B_OK && bitmapStream.IsTruncated())
		sLastStatus = B_PARTIAL_READ;
	else
		sLastStatus = status;
	return status == B_OK ? bitmap : nullptr;
}

BBitmap* BTranslationUtils::GetBitmap(uint32 type, const char* name, BTranslatorRoster* roster)
{
	BResources* resources = BApplication::AppResources();
	if (resources == nullptr || name == nullptr) {
		sLastStatus = resources == nullptr ? B_ENTRY_NOT_FOUND : B_BAD_VALUE;
		return nullptr;
	}
	size_t size = 0;
	const void* data = resources->LoadResource(type, name, &size);
	if (data == nullptr) {
		sLastStatus = B_NAME_NOT_FOUND;
		return nullptr;
	}
	// The resources live as long as the process, so the data is read in
	// place.
	BMemoryIO stream(data, size);
	return GetBitmap(&stream, roster);
}

status_t BTranslationUtils::LastStatus()
{
	return sLastStatus;
}
