#include <TranslationUtils.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Application.h>
#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <Resources.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

namespace {

thread_local status_t sLastStatus = B_OK;

status_t statusFromErrno(int error)
{
	switch (error) {
		case ENOENT:
		case ENOTDIR:
			return B_ENTRY_NOT_FOUND;
		case EACCES:
		case EPERM:
			return B_PERMISSION_DENIED;
		case ENOMEM:
			return B_NO_MEMORY;
		default:
			return B_IO_ERROR;
	}
}

// A read-only file read with pread, so that decoders pay one system call
// per buffer and nothing else.
class ReadOnlyFile : public BPositionIO {
public:
	explicit ReadOnlyFile(const char* path)
	{
		fFD = open(path, O_RDONLY | O_CLOEXEC);
		if (fFD < 0) {
			fStatus = statusFromErrno(errno);
			return;
		}
		struct stat st;
		if (fstat(fFD, &st) != 0) {
			fStatus = statusFromErrno(errno);
		} else if (!S_ISREG(st.st_mode)) {
			fStatus = S_ISDIR(st.st_mode) ? B_IS_A_DIRECTORY : B_BAD_TYPE;
		} else {
			fSize = st.st_size;
			fStatus = B_OK;
		}
	}
	~ReadOnlyFile() override
	{
		if (fFD >= 0)
			close(fFD);
	}

	status_t InitCheck() const { return fStatus; }

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override
	{
		if (position < 0)
			return B_BAD_VALUE;
		while (true) {
			ssize_t n = pread(fFD, buffer, size, position);
			if (n >= 0)
				return n;
			if (errno != EINTR)
				return statusFromErrno(errno);
		}
	}
	ssize_t WriteAt(off_t, const void*, size_t) override { return B_NOT_ALLOWED; }
	off_t Seek(off_t position, uint32 mode) override
	{
		off_t target = mode == SEEK_SET ? position
			: mode == SEEK_CUR          ? fPosition + position
			: mode == SEEK_END          ? fSize + position
										: -1;
		if (target < 0)
			return B_BAD_VALUE;
		fPosition = target;
		return fPosition;
	}
	off_t Position() const override { return fPosition; }
	status_t GetSize(off_t* size) const override
	{
		*size = fSize;
		return B_OK;
	}

private:
	int fFD = -1;
	status_t fStatus = B_NO_INIT;
	off_t fSize = 0;
	off_t fPosition = 0;
};

} // namespace

BBitmap* BTranslationUtils::GetBitmap(const char* path, BTranslatorRoster* roster)
{
	if (path == nullptr) {
		sLastStatus = B_BAD_VALUE;
		return nullptr;
	}
	ReadOnlyFile file(path);
	if (file.InitCheck() != B_OK) {
		sLastStatus = file.InitCheck();
		return nullptr;
	}
	return GetBitmap(&file, roster);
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
