#include <FileDecoder.h>

#include <cerrno>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Bitmap.h>
#include <DataIO.h>
#include <FrameSource.h>
#include <TranslationUtils.h>
#include <Translator.h>
#include <TranslatorRoster.h>

#include "DecoderPool.h"
#include "FrameHints.h"

namespace {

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
	explicit ReadOnlyFile(int fd, off_t size) : fFD(fd), fSize(size) {}
	~ReadOnlyFile() override
	{
		if (fFD >= 0)
			close(fFD);
	}

	// For the decoder process, which gets the open file itself.
	int Descriptor() const { return fFD; }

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
	off_t fSize = 0;
	off_t fPosition = 0;
};

status_t kind_of(const struct stat& st)
{
	if (S_ISREG(st.st_mode))
		return B_OK;
	return S_ISDIR(st.st_mode) ? B_IS_A_DIRECTORY : B_BAD_TYPE;
}

} // namespace

status_t FileDecoder::OpenFile(const char* path, BPositionIO** outFile)
{
	*outFile = nullptr;
	if (path == nullptr)
		return B_BAD_VALUE;
	// A FIFO would block the open until a writer comes, and a device may
	// answer for ever: neither is opened at all, and what is opened is
	// opened without waiting, in case the name changed in between.
	struct stat st;
	if (stat(path, &st) != 0)
		return statusFromErrno(errno);
	if (status_t status = kind_of(st); status != B_OK)
		return status;
	int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		return statusFromErrno(errno);
	status_t status = fstat(fd, &st) == 0 ? kind_of(st) : statusFromErrno(errno);
	if (status == B_OK) {
		*outFile = new (std::nothrow) ReadOnlyFile(fd, st.st_size);
		if (*outFile == nullptr)
			status = B_NO_MEMORY;
	}
	if (status != B_OK)
		close(fd);
	return status;
}

status_t FileDecoder::DecodeFile(const char* path, BBitmap** outBitmap, BTranslatorRoster* roster)
{
	*outBitmap = nullptr;
	BPositionIO* file = nullptr;
	if (status_t status = OpenFile(path, &file); status != B_OK)
		return status;
	if (IsSandboxed() && (roster == nullptr || roster == BTranslatorRoster::Default())) {
		// OpenFile makes nothing but ReadOnlyFiles.
		int fd = static_cast<ReadOnlyFile*>(file)->Descriptor();
		bool animated = false;
		status_t status = DecoderPool::Default().Decode(fd, outBitmap, &animated);
		struct stat st;
		if (status == B_OK && fstat(fd, &st) == 0)
			FrameHints::Note(st, animated);
		delete file;
		return status;
	}
	*outBitmap = BTranslationUtils::GetBitmap(file, roster);
	delete file;
	return BTranslationUtils::LastStatus();
}

status_t FileDecoder::OpenFrames(const char* path, FrameSource** outFrames,
                                 BTranslatorRoster* roster)
{
	*outFrames = nullptr;
	BPositionIO* file = nullptr;
	if (status_t status = OpenFile(path, &file); status != B_OK)
		return status;
	if (IsSandboxed() && (roster == nullptr || roster == BTranslatorRoster::Default())) {
		int fd = static_cast<ReadOnlyFile*>(file)->Descriptor();
		// A picture a decoder found still needs no session.
		struct stat st;
		status_t status = fstat(fd, &st) == 0 && !FrameHints::MayAnimate(st)
			? B_NO_TRANSLATOR
			: DecoderPool::Default().OpenFrames(fd, outFrames);
		delete file;
		return status;
	}
	if (roster == nullptr)
		roster = BTranslatorRoster::Default();
	translator_info info;
	status_t status = roster != nullptr
	                      ? roster->Identify(file, nullptr, &info, 0, nullptr, B_TRANSLATOR_BITMAP)
	                      : B_NO_TRANSLATOR;
	BTranslator* translator = status == B_OK ? roster->TranslatorFor(info.translator) : nullptr;
	if (translator == nullptr) {
		delete file;
		return status != B_OK ? status : B_NO_TRANSLATOR;
	}
	file->Seek(0, SEEK_SET);
	return translator->OpenFrames(file, outFrames);
}
