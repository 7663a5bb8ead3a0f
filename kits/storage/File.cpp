/*
 * Wraps one POSIX file descriptor as a positioned byte stream. The SetTo() overloads turn their
 * argument into a path and finish in _Open(), which translates the mode bits into open() flags and
 * records descriptor, mode and status. The transfer methods check the status first, then the
 * access mode, and only then call the system, turning errno into a status. Read(), Write(), Seek()
 * and Position() share the offset the kernel keeps for the descriptor, while ReadAt() is given its
 * own and leaves that one alone.
 */
#include <File.h>

#include <Directory.h>
#include <Entry.h>
#include <OS.h>

#include "PathUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

BFile::BFile()
{
}

BFile::BFile(const char* path, uint32 openMode)
{
	SetTo(path, openMode);
}

BFile::BFile(const entry_ref* ref, uint32 openMode)
{
	SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode)
{
	SetTo(entry, openMode);
}

BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode)
{
	SetTo(dir, path, openMode);
}

BFile::~BFile()
{
	Unset();
}

// Setting fFD to -1 keeps a second call, such as the one in the destructor, from closing a number
// that may by then belong to another file.
void BFile::Unset()
{
	if (fFD >= 0)
		close(fFD);
	fFD = -1;
	fMode = 0;
	fStatus = B_NO_INIT;
}

// The previous file is closed before the arguments are checked, so a failed open leaves the object
// without a file rather than with the old one.
status_t BFile::_Open(const char* path, uint32 openMode)
{
	Unset();
	if (path == nullptr || path[0] == '\0')
		return fStatus = B_BAD_VALUE;
	int flags = O_CLOEXEC;
	// The access mode is a value within the mask, not a set of separate bits, so it is compared as
	// a whole.
	switch (openMode & B_ACCESS_MODE_MASK) {
		case B_READ_ONLY:
			flags |= O_RDONLY;
			break;
		case B_WRITE_ONLY:
			flags |= O_WRONLY;
			break;
		case B_READ_WRITE:
			flags |= O_RDWR;
			break;
		default:
			return fStatus = B_BAD_VALUE;
	}
	if (openMode & B_CREATE_FILE) {
		flags |= O_CREAT;
		// B_FAIL_IF_EXISTS has an effect only together with B_CREATE_FILE.
		if (openMode & B_FAIL_IF_EXISTS)
			flags |= O_EXCL;
	}
	if (openMode & B_ERASE_FILE) {
		// Emptying needs write access; refuse rather than let the system
		// truncate a file opened for reading.
		if ((openMode & B_ACCESS_MODE_MASK) == B_READ_ONLY)
			return fStatus = B_NOT_ALLOWED;
		flags |= O_TRUNC;
	}
	// With O_APPEND, write() goes to the end of the file wherever Seek() left the position.
	if (openMode & B_OPEN_AT_END)
		flags |= O_APPEND;
	int fd;
	// A signal can interrupt open() before it finishes; the call is then simply repeated. The
	// permissions 0666 are narrowed by the process's umask.
	do {
		fd = open(path, flags, 0666);
	} while (fd < 0 && errno == EINTR);
	if (fd < 0)
		return fStatus = status_from_errno(errno);
	struct stat st;
	// open() succeeds on a directory when only reading is asked for, so the type is checked before
	// the descriptor is kept.
	if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
		close(fd);
		return fStatus = B_IS_A_DIRECTORY;
	}
	fFD = fd;
	fMode = openMode;
	return fStatus = B_OK;
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
	return _Open(path, openMode);
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
	// A BEntry may name a file that does not exist yet, which is what lets B_CREATE_FILE work
	// through a reference.
	BEntry entry(ref);
	if (entry.InitCheck() != B_OK) {
		Unset();
		return fStatus = entry.InitCheck();
	}
	return SetTo(&entry, openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
	if (status_t status = path_utils::entry_status(entry); status != B_OK) {
		Unset();
		return fStatus = status;
	}
	return _Open(entry->FullPath().c_str(), openMode);
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode)
{
	if (dir == nullptr || path == nullptr) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	if (dir->InitCheck() != B_OK) {
		Unset();
		return fStatus = dir->InitCheck();
	}
	if (path[0] == '/')
		return _Open(path, openMode);
	return _Open(path_utils::join(dir->DirectoryPath(), path).c_str(), openMode);
}

bool BFile::IsReadable() const
{
	return fStatus == B_OK && (fMode & B_ACCESS_MODE_MASK) != B_WRITE_ONLY;
}

bool BFile::IsWritable() const
{
	return fStatus == B_OK && (fMode & B_ACCESS_MODE_MASK) != B_READ_ONLY;
}

// May return fewer bytes than asked for; ReadExactly() is the call that loops. A read is repeated
// only when a signal interrupted it before any byte arrived.
ssize_t BFile::Read(void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsReadable())
		return B_NOT_ALLOWED;
	ssize_t n;
	do {
		n = read(fFD, buffer, size);
	} while (n < 0 && errno == EINTR);
	return n < 0 ? status_from_errno(errno) : n;
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsWritable())
		return B_NOT_ALLOWED;
	ssize_t n;
	do {
		n = write(fFD, buffer, size);
	} while (n < 0 && errno == EINTR);
	return n < 0 ? status_from_errno(errno) : n;
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsReadable())
		return B_NOT_ALLOWED;
	if (position < 0)
		return B_BAD_VALUE;
	ssize_t n;
	do {
		// pread() takes the offset as an argument and does not move the one Read() uses.
		n = pread(fFD, buffer, size, position);
	} while (n < 0 && errno == EINTR);
	return n < 0 ? status_from_errno(errno) : n;
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsWritable())
		return B_NOT_ALLOWED;
	if (position < 0)
		return B_BAD_VALUE;
	ssize_t n;
	do {
		n = pwrite(fFD, buffer, size, position);
	} while (n < 0 && errno == EINTR);
	return n < 0 ? status_from_errno(errno) : n;
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
	if (fStatus != B_OK)
		return fStatus;
	// lseek() knows further modes on Linux, so anything outside the three of the interface is
	// refused here.
	if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END)
		return B_BAD_VALUE;
	off_t result = lseek(fFD, position, static_cast<int>(seekMode));
	return result < 0 ? status_from_errno(errno) : result;
}

off_t BFile::Position() const
{
	if (fStatus != B_OK)
		return fStatus;
	// Moving by 0 from the current place changes nothing and returns the offset.
	off_t result = lseek(fFD, 0, SEEK_CUR);
	return result < 0 ? status_from_errno(errno) : result;
}

status_t BFile::SetSize(off_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsWritable())
		return B_NOT_ALLOWED;
	if (size < 0)
		return B_BAD_VALUE;
	// Growing fills with zeros, and the position does not move. After SetSize(10) at position 100,
	// a Write() without B_OPEN_AT_END still starts at 100 and leaves bytes 10 to 99 as zeros.
	return ftruncate(fFD, size) == 0 ? B_OK : status_from_errno(errno);
}

status_t BFile::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	struct stat st;
	// Asking the descriptor rather than a path gives the right size even after the file was
	// renamed or removed.
	if (fstat(fFD, &st) != 0)
		return status_from_errno(errno);
	*size = st.st_size;
	return B_OK;
}

status_t BFile::Sync()
{
	if (fStatus != B_OK)
		return fStatus;
	// write() may leave data in the system's cache; fsync() waits until it has been passed to the
	// storage device.
	return fsync(fFD) == 0 ? B_OK : status_from_errno(errno);
}
