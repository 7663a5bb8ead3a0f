/*
 * Presents an open file descriptor as a read-only stream whose size is measured once, at
 * construction; ReadAt uses pread, so it moves neither the descriptor's offset nor fPosition.
 */
#include "DescriptorIO.h"

#include <cerrno>
#include <unistd.h>

DescriptorIO::DescriptorIO(int fd) : fFD(fd)
{
	off_t end = lseek(fd, 0, SEEK_END);
	if (end < 0) {
		fStatus = B_IO_ERROR;
		return;
	}
	fSize = end;
	fStatus = B_OK;
}

ssize_t DescriptorIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (position < 0)
		return B_BAD_VALUE;
	while (true) {
		ssize_t n = pread(fFD, buffer, size, position);
		if (n >= 0)
			return n;
		if (errno != EINTR)
			return B_IO_ERROR;
	}
}

ssize_t DescriptorIO::WriteAt(off_t, const void*, size_t)
{
	return B_NOT_ALLOWED;
}

off_t DescriptorIO::Seek(off_t position, uint32 mode)
{
	// An unknown mode gives -1 and is refused below; with fSize 100, SEEK_END and -10 give 90.
	off_t base = mode == SEEK_SET ? 0 : mode == SEEK_CUR ? fPosition : mode == SEEK_END ? fSize : -1;
	if (base < 0 || base + position < 0)
		return B_BAD_VALUE;
	fPosition = base + position;
	return fPosition;
}

status_t DescriptorIO::GetSize(off_t* size) const
{
	*size = fSize;
	return fStatus;
}
