#include <FileDecoder.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Bitmap.h>
#include <DataIO.h>
#include <TranslationUtils.h>
#include <TranslatorRoster.h>

#include "DecoderPool.h"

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
	status_t fStatus = B_NO_INIT;
	off_t fSize = 0;
	off_t fPosition = 0;
};

} // namespace

status_t FileDecoder::DecodeFile(const char* path, BBitmap** outBitmap, BTranslatorRoster* roster)
{
	*outBitmap = nullptr;
	if (path == nullptr)
		return B_BAD_VALUE;
	ReadOnlyFile file(path);
	if (file.InitCheck() != B_OK)
		return file.InitCheck();
	if (IsSandboxed() && (roster == nullptr || roster == BTranslatorRoster::Default()))
		return DecoderPool::Default().Decode(file.Descriptor(), outBitmap);
	*outBitmap = BTranslationUtils::GetBitmap(&file, roster);
	return BTranslationUtils::LastStatus();
}
