/*
 * Keeps a directory open as a descriptor together with its resolved absolute path, device and
 * inode. The SetTo() overloads reduce their argument to a path and hand it to the const char*
 * overload, which does the opening. Listing works on the descriptor: the first GetNextRef() fills
 * a sorted list of names, later calls walk it, and Rewind() drops it so that the next call reads
 * afresh. Lookups and creation instead build a path from the stored one. fStatus guards it all and
 * has to be B_OK before the other fields mean anything.
 */
#include <Directory.h>

#include <Entry.h>
#include <NaturalOrder.h>
#include <OS.h>
#include <Path.h>

#include "PathUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace path_utils;

BDirectory::BDirectory()
{
}

BDirectory::BDirectory(const char* path)
{
	SetTo(path);
}

BDirectory::BDirectory(const entry_ref* ref)
{
	SetTo(ref);
}

BDirectory::BDirectory(const BEntry* entry)
{
	SetTo(entry);
}

BDirectory::BDirectory(const BDirectory* dir, const char* path)
{
	SetTo(dir, path);
}

BDirectory::BDirectory(const BDirectory& other)
{
	*this = other;
}

// The copy opens the directory again by path, so each object closes a descriptor of its own. The
// position in the listing is not carried over, and copying an object that is not B_OK leaves this
// one at B_NO_INIT.
BDirectory& BDirectory::operator=(const BDirectory& other)
{
	if (this == &other)
		return *this;
	Unset();
	if (other.fStatus == B_OK)
		SetTo(other.fPath.c_str());
	return *this;
}

BDirectory::~BDirectory()
{
	Unset();
}

void BDirectory::Unset()
{
	if (fFD >= 0)
		close(fFD);
	fFD = -1;
	fPath.clear();
	fNames.clear();
	fNext = 0;
	fRead = false;
	fStatus = B_NO_INIT;
}

status_t BDirectory::SetTo(const char* path)
{
	Unset();
	if (path == nullptr || path[0] == '\0')
		return fStatus = B_BAD_VALUE;
	std::string resolved;
	status_t status = resolve(make_absolute(path), &resolved);
	if (status != B_OK)
		return fStatus = status;
	// O_DIRECTORY makes open() fail on anything but a directory, so no separate type check is
	// needed.
	int fd = open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return fStatus = status_from_errno(errno);
	struct stat st;
	if (fstat(fd, &st) != 0) {
		// errno is saved before close(), which may overwrite it.
		status = status_from_errno(errno);
		close(fd);
		return fStatus = status;
	}
	// The fields are filled in only after both calls succeeded, so a failed SetTo() leaves the
	// object as Unset() made it, apart from the status.
	fFD = fd;
	fPath = resolved;
	fDevice = st.st_dev;
	fInode = st.st_ino;
	return fStatus = B_OK;
}

status_t BDirectory::SetTo(const entry_ref* ref)
{
	// Traversing lets a reference to a symbolic link open the directory it points to.
	BEntry entry(ref, true);
	if (entry.InitCheck() != B_OK) {
		Unset();
		return fStatus = entry.InitCheck();
	}
	return SetTo(&entry);
}

status_t BDirectory::SetTo(const BEntry* entry)
{
	if (status_t status = path_utils::entry_status(entry); status != B_OK) {
		Unset();
		return fStatus = status;
	}
	return SetTo(entry->FullPath().c_str());
}

status_t BDirectory::SetTo(const BDirectory* dir, const char* path)
{
	if (dir == nullptr || path == nullptr || dir->InitCheck() != B_OK) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	// The path is built before SetTo() clears this object, so `dir` may be this same directory.
	std::string full = dir->_Resolve(path);
	return SetTo(full.c_str());
}

std::string BDirectory::_Resolve(const char* path) const
{
	if (path[0] == '/')
		return path;
	return join(fPath, path);
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	return entry->SetTo(fPath.c_str());
}

// Fills `names` in the order readdir() gives them. On an error the names read so far stay in the
// list, and the callers decide whether those are still of use.
static status_t read_names(int fd, std::vector<std::string>* names)
{
	// closedir() also closes the descriptor its stream was given, so the stream gets a duplicate
	// and fd stays open.
	int copy = dup(fd);
	if (copy < 0)
		return status_from_errno(errno);
	DIR* dir = fdopendir(copy);
	if (dir == nullptr) {
		status_t status = status_from_errno(errno);
		close(copy);
		return status;
	}
	// The duplicate shares its offset with fd: start from the beginning.
	rewinddir(dir);
	names->clear();
	// readdir() returns nullptr both at the end and on an error. Only errno tells them apart, so
	// it is zeroed before each call.
	errno = 0;
	while (dirent* entry = readdir(dir)) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
			names->push_back(entry->d_name);
		errno = 0;
	}
	status_t status = errno != 0 ? status_from_errno(errno) : B_OK;
	closedir(dir);
	return status;
}

status_t BDirectory::_ReadNames()
{
	status_t status = read_names(fFD, &fNames);
	std::sort(fNames.begin(), fNames.end(), [](const std::string& a, const std::string& b) {
		return natural_compare(a.c_str(), b.c_str()) < 0;
	});
	fNext = 0;
	fRead = true;
	return status;
}

status_t BDirectory::GetNextRef(entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (!fRead) {
		status_t status = _ReadNames();
		// An error counts only when no name was read; otherwise the names that did arrive are
		// yielded.
		if (status != B_OK && fNames.empty())
			return status;
	}
	if (fNext >= fNames.size())
		return B_ENTRY_NOT_FOUND;
	// The path goes along with the numbers because BEntry::SetTo() refuses a reference without
	// one.
	ref->device = fDevice;
	ref->directory = fInode;
	ref->directory_path = fPath;
	return ref->set_name(fNames[fNext++].c_str());
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	entry_ref ref;
	status_t status = GetNextRef(&ref);
	if (status != B_OK)
		return status;
	return entry->SetTo(&ref, traverse);
}

status_t BDirectory::Rewind()
{
	if (fStatus != B_OK)
		return fStatus;
	fRead = false;
	fNames.clear();
	fNext = 0;
	return B_OK;
}

int32 BDirectory::CountEntries() const
{
	if (fStatus != B_OK)
		return fStatus;
	// A separate list keeps fNames and fNext untouched, so counting in the middle of an iteration
	// does not disturb it.
	std::vector<std::string> names;
	status_t status = read_names(fFD, &names);
	if (status != B_OK && names.empty())
		return status;
	return static_cast<int32>(names.size());
}

// What is neither a directory nor a symbolic link counts as a file, devices and sockets included.
static bool matches(const struct stat& st, int32 nodeFlags)
{
	if (S_ISDIR(st.st_mode))
		return (nodeFlags & B_DIRECTORY_NODE) != 0;
	if (S_ISLNK(st.st_mode))
		return (nodeFlags & B_SYMLINK_NODE) != 0;
	return (nodeFlags & B_FILE_NODE) != 0;
}

bool BDirectory::Contains(const char* path, int32 nodeFlags) const
{
	if (fStatus != B_OK || path == nullptr || path[0] == '\0')
		return false;
	std::string full = fold(_Resolve(path));
	// The closing slash stops a sibling with the same beginning from matching: for "/a/b" the
	// prefix is "/a/b/", which "/a/bc" does not start with. The root already ends in a slash. The
	// directory itself counts as contained.
	std::string prefix = fPath == "/" ? fPath : fPath + "/";
	if (full != fPath && full.compare(0, prefix.size(), prefix) != 0)
		return false;
	struct stat st;
	return lstat(full.c_str(), &st) == 0 && matches(st, nodeFlags);
}

bool BDirectory::Contains(const BEntry* entry, int32 nodeFlags) const
{
	if (entry == nullptr || entry->InitCheck() != B_OK)
		return false;
	return Contains(entry->FullPath().c_str(), nodeFlags);
}

status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const
{
	if (path == nullptr || entry == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	status_t status = entry->SetTo(_Resolve(path).c_str(), traverse);
	if (status != B_OK)
		return status;
	// SetTo() accepts a leaf that does not exist, so existence is checked here and the entry is
	// cleared when it is missing.
	if (!entry->Exists()) {
		entry->Unset();
		return B_ENTRY_NOT_FOUND;
	}
	return B_OK;
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	std::string full = _Resolve(path);
	if (mkdir(full.c_str(), 0777) != 0)
		return status_from_errno(errno);
	return dir != nullptr ? dir->SetTo(full.c_str()) : B_OK;
}

bool BDirectory::IsRootDirectory() const
{
	return fStatus == B_OK && fPath == "/";
}
