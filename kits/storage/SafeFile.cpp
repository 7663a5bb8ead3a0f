/*
 * Saves a file by filling a temporary one in the target's folder and renaming it over the target,
 * so the old content stays in place until the new is complete. SetTo follows links, notes the old
 * file's owner and mode, and opens the folder and the temporary file; WriteAt and SetSize fill it;
 * Commit sets owner and mode, flushes, and renames. Without a successful Commit, Discard drops the
 * temporary and leaves the target alone. A lock on the open temporary file tells the clean-up done
 * by other saves that it is in use.
 */
#include <SafeFile.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <OS.h>

namespace {

const char kPrefix[] = ".lumo-save-";
const char kSuffix[] = ".tmp";
constexpr size_t kRandomDigits = 16;
// The kernel's own limit on links followed in one path.
constexpr int kMaxLinks = 40;

// Shared by all objects of the process, hence atomic. Prepare reads it, so a change affects later
// SetTo calls and not files already open.
std::atomic<bool> sUnnamedAllowed{true};

status_t last_error()
{
	return status_from_errno(errno);
}

bool random_name(std::string* name)
{
	// 8 random bytes become 16 lowercase hex digits. IsTemporaryName recognizes exactly this form,
	// so both must change together or leftovers are no longer found.
	uint8 random[kRandomDigits / 2];
	if (getrandom(random, sizeof(random), 0) != ssize_t(sizeof(random)))
		return false;
	char digits[kRandomDigits + 1];
	// Each call writes two digits and a zero byte that the next call overwrites; the last zero
	// lands in digits[16].
	for (size_t i = 0; i < sizeof(random); i++)
		snprintf(digits + 2 * i, 3, "%02x", random[i]);
	*name = std::string(kPrefix) + digits + kSuffix;
	return true;
}

// The process's umask without changing it (umask() would, for a moment,
// for every thread).
mode_t current_umask()
{
	// Used when the status file cannot be read or has no such line. A mask of 022 gives a new file
	// mode 0644.
	mode_t mask = 022;
	if (FILE* status = fopen("/proc/self/status", "re")) {
		char line[128];
		while (fgets(line, sizeof(line), status) != nullptr) {
			unsigned value;
			if (sscanf(line, "Umask: %o", &value) == 1) {
				mask = mode_t(value);
				break;
			}
		}
		fclose(status);
	}
	return mask & 0777;
}

// Follows links from path to the file they lead to, which need not exist.
status_t resolve_links(const std::string& path, std::string* target, struct stat* found,
                       bool* exists)
{
	std::string current = path;
	for (int hops = 0;; hops++) {
		// lstat looks at the link itself. A missing name ends the walk with success, so a dangling
		// link leads to the file it names, which can then be created.
		if (lstat(current.c_str(), found) != 0) {
			if (errno != ENOENT)
				return last_error();
			*exists = false;
			*target = current;
			return B_OK;
		}
		if (!S_ISLNK(found->st_mode)) {
			*exists = true;
			*target = current;
			return B_OK;
		}
		// 40 links are followed; a further one is an error, which also ends a loop of links.
		if (hops == kMaxLinks)
			return B_LINK_LIMIT;
		char link[PATH_MAX];
		ssize_t length = readlink(current.c_str(), link, sizeof(link) - 1);
		if (length < 0)
			return last_error();
		// A completely filled buffer may hold a shortened target, so it is refused.
		if (length == ssize_t(sizeof(link) - 1))
			return B_NAME_TOO_LONG;
		link[length] = '\0';
		if (link[0] == '/') {
			current = link;
		} else {
			// A relative target counts from the folder of the link: "/a/b/link" pointing to "../c"
			// becomes "/a/b/../c".
			size_t slash = current.rfind('/');
			current =
			    (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
		}
	}
}

} // namespace

BSafeFile::BSafeFile()
{
}

BSafeFile::BSafeFile(const char* path)
{
	SetTo(path);
}

BSafeFile::~BSafeFile()
{
	Discard();
}

bool BSafeFile::IsTemporaryName(const char* name)
{
	size_t prefix = sizeof(kPrefix) - 1;
	size_t suffix = sizeof(kSuffix) - 1;
	if (name == nullptr || strlen(name) != prefix + kRandomDigits + suffix)
		return false;
	if (strncmp(name, kPrefix, prefix) != 0 || strcmp(name + prefix + kRandomDigits, kSuffix) != 0)
		return false;
	for (size_t i = 0; i < kRandomDigits; i++) {
		char c = name[prefix + i];
		if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
			return false;
	}
	return true;
}

void BSafeFile::SetUnnamedFilesAllowed(bool allowed)
{
	sUnnamedAllowed.store(allowed);
}

status_t BSafeFile::SetTo(const char* path)
{
	// Drops an unfinished save first. Discard resets fStatus, so the new status is stored after
	// it.
	Discard();
	fTarget.clear();
	status_t status = Prepare(path);
	if (status != B_OK)
		Discard();
	return fStatus = status;
}

status_t BSafeFile::Prepare(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	struct stat old;
	bool exists = false;
	// Without this the rename in Commit would replace the link itself instead of the file behind
	// it.
	if (status_t status = resolve_links(path, &fTarget, &old, &exists); status != B_OK)
		return status;
	if (exists) {
		if (S_ISDIR(old.st_mode))
			return B_IS_A_DIRECTORY;
		if (!S_ISREG(old.st_mode))
			return B_BAD_TYPE;
		// A rename needs write access to the folder alone, so a read-only file would be replaced
		// without this test.
		if (faccessat(AT_FDCWD, fTarget.c_str(), W_OK, AT_EACCESS) != 0)
			return last_error();
		fReplacing = true;
		fOldMode = old.st_mode & 07777;
		fOldOwner = old.st_uid;
		fOldGroup = old.st_gid;
	}

	size_t slash = fTarget.rfind('/');
	// "name" gives the folder ".", "/name" gives an empty string that becomes "/".
	std::string folder = slash == std::string::npos ? "." : fTarget.substr(0, slash);
	if (folder.empty())
		folder = "/";
	fLeaf = slash == std::string::npos ? fTarget : fTarget.substr(slash + 1);
	if (fLeaf.empty() || fLeaf == "." || fLeaf == "..")
		return B_IS_A_DIRECTORY;
	if (fLeaf.size() > NAME_MAX)
		return B_NAME_TOO_LONG;
	// Temporary file and target are both named relative to this descriptor, which keeps the rename
	// within one folder even if that folder is moved meanwhile.
	fDirectoryFD = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fDirectoryFD < 0)
		return last_error();

	RemoveStaleFiles();

	// Readable by its owner alone until Commit gives it its real mode.
	if (sUnnamedAllowed.load() && access("/proc/self/fd", X_OK) == 0) {
		fFD = openat(fDirectoryFD, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
		if (fFD >= 0) {
			// Locked while still nameless, so that it already carries its lock when LinkUnnamed
			// makes it visible in the folder.
			flock(fFD, LOCK_EX | LOCK_NB);
			return B_OK;
		}
		// Only "this file system makes no unnamed files" falls back to a
		// named one; any other error is the folder's and stays.
		if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
			return last_error();
	}
	return CreateNamed();
}

status_t BSafeFile::CreateNamed()
{
	// Held while the file is made and locked, so that a cleaner in another
	// process never sees it unlocked.
	bool folderLocked = flock(fDirectoryFD, LOCK_SH) == 0;
	// This start value lets the loop begin; afterwards only a name already taken leads to another
	// try, up to 16 in all.
	status_t status = B_FILE_EXISTS;
	for (int attempt = 0; attempt < 16 && status == B_FILE_EXISTS; attempt++) {
		std::string name;
		if (!random_name(&name)) {
			status = B_ERROR;
			break;
		}
		// O_EXCL makes an existing name an error, so no other file is ever opened and overwritten.
		fFD = openat(fDirectoryFD, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
		             0600);
		if (fFD >= 0) {
			flock(fFD, LOCK_EX | LOCK_NB);
			fTemporary = name;
			status = B_OK;
		} else {
			status = last_error();
		}
	}
	if (folderLocked)
		flock(fDirectoryFD, LOCK_UN);
	return status;
}

void BSafeFile::RemoveStaleFiles()
{
	// Skipped while any writer is making its file here.
	if (flock(fDirectoryFD, LOCK_EX | LOCK_NB) != 0)
		return;
	// closedir closes the descriptor given to fdopendir, so it gets a duplicate and fDirectoryFD
	// stays open. Both share one lock, which therefore needs the explicit unlock at the end.
	int listing = dup(fDirectoryFD);
	DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
	if (dir == nullptr) {
		if (listing >= 0)
			close(listing);
		flock(fDirectoryFD, LOCK_UN);
		return;
	}
	while (struct dirent* entry = readdir(dir)) {
		if (!IsTemporaryName(entry->d_name))
			continue;
		// O_NONBLOCK keeps a pipe with a matching name from blocking the open.
		int fd =
		    openat(fDirectoryFD, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
		if (fd < 0)
			continue;
		struct stat st;
		// The lock is free only when no writer holds the file any more.
		if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
		    flock(fd, LOCK_EX | LOCK_NB) == 0)
			unlinkat(fDirectoryFD, entry->d_name, 0);
		close(fd);
	}
	closedir(dir);
	flock(fDirectoryFD, LOCK_UN);
}

ssize_t BSafeFile::ReadAt(off_t position, void* buffer, size_t size)
{
	// Only the descriptor is tested, so the content can still be read after a failed write.
	if (fFD < 0)
		return fStatus != B_OK ? fStatus : B_NO_INIT;
	if (position < 0)
		return B_BAD_VALUE;
	while (true) {
		ssize_t n = pread(fFD, buffer, size, position);
		if (n >= 0)
			return n;
		if (errno != EINTR)
			return last_error();
	}
}

ssize_t BSafeFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fFD < 0 || fStatus != B_OK)
		return fStatus != B_OK ? fStatus : B_NO_INIT;
	if (position < 0)
		return B_BAD_VALUE;
	const uint8* bytes = static_cast<const uint8*>(buffer);
	size_t done = 0;
	// pwrite may take part of the data, so the loop goes on until all is written. The result is
	// size or an error, and fPosition does not move.
	while (done < size) {
		ssize_t n = pwrite(fFD, bytes + done, size - done, position + off_t(done));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			// Sticky: a picture with a hole in it must never be committed.
			fStatus = n < 0 ? last_error() : B_IO_ERROR;
			return fStatus;
		}
		done += size_t(n);
	}
	return ssize_t(done);
}

off_t BSafeFile::Seek(off_t position, uint32 seekMode)
{
	off_t base = 0;
	if (seekMode == SEEK_CUR) {
		base = fPosition;
	} else if (seekMode == SEEK_END) {
		if (status_t status = GetSize(&base); status != B_OK)
			return status;
	} else if (seekMode != SEEK_SET) {
		return B_BAD_VALUE;
	}
	// The position may not fall below 0: from 10, a move of -10 gives 0 and -11 is refused. A
	// refused move leaves fPosition alone.
	if (position < 0 && base < -position)
		return B_BAD_VALUE;
	fPosition = base + position;
	return fPosition;
}

off_t BSafeFile::Position() const
{
	return fPosition;
}

status_t BSafeFile::SetSize(off_t size)
{
	if (fFD < 0 || fStatus != B_OK)
		return fStatus != B_OK ? fStatus : B_NO_INIT;
	if (size < 0)
		return B_BAD_VALUE;
	// A failure is kept in fStatus, so a later Commit returns it instead of replacing the target.
	if (ftruncate(fFD, size) != 0)
		return fStatus = last_error();
	return B_OK;
}

status_t BSafeFile::GetSize(off_t* size) const
{
	if (fFD < 0)
		return fStatus != B_OK ? fStatus : B_NO_INIT;
	struct stat st;
	if (fstat(fFD, &st) != 0)
		return last_error();
	*size = st.st_size;
	return B_OK;
}

status_t BSafeFile::LinkUnnamed()
{
	char self[64];
	// The descriptor's entry in /proc is a link to the open file; following it lets linkat name a
	// file that has none. linkat does not replace an existing name, so the file gets a temporary
	// one and Commit renames it.
	snprintf(self, sizeof(self), "/proc/self/fd/%d", fFD);
	for (int attempt = 0; attempt < 16; attempt++) {
		std::string name;
		if (!random_name(&name))
			return B_ERROR;
		if (linkat(AT_FDCWD, self, fDirectoryFD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
			fTemporary = name;
			return B_OK;
		}
		if (errno != EEXIST)
			return last_error();
	}
	return B_FILE_EXISTS;
}

status_t BSafeFile::Commit()
{
	// An earlier write failure starts here and skips each step below, down to Discard.
	status_t status = fStatus;
	if (status == B_OK && fFD < 0)
		status = B_NO_INIT;
	if (status == B_OK) {
		if (fReplacing) {
			// Giving the file away needs privileges; the group alone may be
			// ours to give. Either way the bits below are the old ones.
			if (fchown(fFD, fOldOwner, fOldGroup) != 0) {
				// An owner of -1 leaves the owner unchanged.
				int unchanged = fchown(fFD, uid_t(-1), fOldGroup);
				(void)unchanged;
			}
		}
		// The mode follows the change of owner because that change can clear the set-user-ID and
		// set-group-ID bits.
		mode_t mode = fReplacing ? mode_t(fOldMode) : mode_t(0666 & ~current_umask());
		if (fchmod(fFD, mode) != 0)
			status = last_error();
	}
	// The content must reach the disk before the rename, or a crash could leave the target's name
	// on incomplete data.
	if (status == B_OK && fsync(fFD) != 0)
		status = last_error();
	if (status == B_OK && fTemporary.empty())
		status = LinkUnnamed();
	if (status == B_OK) {
		int fd = fFD;
		// Forgotten before closing, so that Discard does not close the same number again, even
		// when close reports an error.
		fFD = -1;
		// Some file systems only report a failed write here.
		if (close(fd) != 0)
			status = last_error();
	}
	if (status == B_OK &&
	    renameat(fDirectoryFD, fTemporary.c_str(), fDirectoryFD, fLeaf.c_str()) != 0)
		status = last_error();
	if (status == B_OK) {
		// The temporary name is gone after the rename, so Discard has nothing to remove.
		fTemporary.clear();
		// The rename itself on the disk; a folder that cannot be flushed
		// still has the new file in place.
		fsync(fDirectoryFD);
	}
	Discard();
	// Success also leaves the object unset, and another save needs a new SetTo. A failure stays
	// readable in fStatus.
	fStatus = status == B_OK ? B_NO_INIT : status;
	return status;
}

void BSafeFile::Discard()
{
	// Removing the name needs the folder's descriptor, so it comes before Close. An unnamed file
	// disappears once it is closed.
	if (!fTemporary.empty() && fDirectoryFD >= 0)
		unlinkat(fDirectoryFD, fTemporary.c_str(), 0);
	fTemporary.clear();
	Close();
	fStatus = B_NO_INIT;
	fPosition = 0;
	fReplacing = false;
}

void BSafeFile::Close()
{
	if (fFD >= 0)
		close(fFD);
	// Resetting to -1 makes a repeated Close harmless. Closing also gives up the lock on the
	// temporary file.
	fFD = -1;
	if (fDirectoryFD >= 0)
		close(fDirectoryFD);
	fDirectoryFD = -1;
}
