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

BBitmap* BTranslationUtils::GetBitmap(BPositionIO* stream, BTranslatorRoster* roster)
{
	BBitmap* bitmap = nullptr;
	uint64 needed = 0;
	sLastStatus = FileDecoder::DecodeStream(stream, roster, 0, &bitmap, &needed);
	return bitmap;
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
