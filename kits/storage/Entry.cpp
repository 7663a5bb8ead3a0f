/*
 * Names file system entries as an existing directory plus a leaf name, either as a plain entry_ref
 * or as a BEntry that can query, rename and remove. Paths pass through locate(), which resolves
 * the directory and keeps the leaf; _Set() then checks the pair, follows a link if asked, and
 * stores it. No file information is cached: BEntry methods rebuild the path with FullPath() and
 * ask the system again. The root has no parent to be named in, so it is stored as "." in "/", a
 * case that several methods treat apart.
 */
#include <Entry.h>

#include <Directory.h>
#include <OS.h>
#include <Path.h>

#include "PathUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace path_utils;

// #pragma mark - entry_ref

entry_ref::entry_ref()
{
}

// directory_path stays empty here, and BEntry::SetTo() answers B_ENTRY_NOT_FOUND for such a
// reference until the caller fills it in.
entry_ref::entry_ref(dev_t dev, ino_t dir, const char* leaf)
	: device(dev),
	  directory(dir)
{
	set_name(leaf);
}

entry_ref::entry_ref(const entry_ref& other)
	: device(other.device),
	  directory(other.directory),
	  directory_path(other.directory_path)
{
	set_name(other.name);
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
	if (this != &other) {
		device = other.device;
		directory = other.directory;
		directory_path = other.directory_path;
		set_name(other.name);
	}
	return *this;
}

entry_ref::~entry_ref()
{
	free(name);
}

// The copy is made before the old name is freed. That lets newName point at the current name, and
// keeps the old name when memory runs out. nullptr clears the name.
status_t entry_ref::set_name(const char* newName)
{
	char* copy = nullptr;
	if (newName != nullptr) {
		copy = strdup(newName);
		if (copy == nullptr)
			return B_NO_MEMORY;
	}
	free(name);
	name = copy;
	return B_OK;
}

bool entry_ref::operator==(const entry_ref& other) const
{
	if (device != other.device || directory != other.directory)
		return false;
	// strcmp() cannot take nullptr; a missing name equals only another missing name.
	if (name == nullptr || other.name == nullptr)
		return name == other.name;
	return strcmp(name, other.name) == 0;
}

// Where an absolute path's entry lives: its directory resolved (it must
// exist) and its leaf as given. "/" is the root directory's own entry,
// named ".".
static status_t locate(const std::string& rawPath, std::string* directory, std::string* leaf)
{
	std::string path = make_absolute(rawPath);
	// Trailing slashes would leave an empty leaf: "/a/b//" becomes "/a/b". The size check keeps
	// "/" whole.
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();
	std::string dir;
	std::string name;
	split(path, &dir, &name);
	// "." and ".." do not say what the entry is called in its parent. If "/a/b/.." resolves to
	// "/a", the result is leaf "a" in "/".
	if (name == "." || name == ".." || name.empty()) {
		// Names of the directory itself: resolve the whole path.
		std::string resolved;
		status_t status = resolve(path, &resolved);
		if (status != B_OK)
			return status;
		split(resolved, &dir, &name);
		if (name.empty()) {
			*directory = "/";
			*leaf = ".";
			return B_OK;
		}
		*directory = dir;
		*leaf = name;
		return B_OK;
	}
	// Only the directory is resolved. The leaf may be missing or be a link, and a link stays the
	// entry itself.
	std::string resolvedDir;
	status_t status = resolve(dir, &resolvedDir);
	if (status != B_OK)
		return status;
	*directory = resolvedDir;
	*leaf = name;
	return B_OK;
}

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
	if (path == nullptr || path[0] == '\0' || ref == nullptr)
		return B_BAD_VALUE;
	std::string directory;
	std::string leaf;
	status_t status = locate(path, &directory, &leaf);
	if (status != B_OK)
		return status;
	struct stat st;
	// This lookup only proves that the entry exists, without following a link. The root's "." is
	// left out of the path.
	if (lstat(join(directory, leaf == "." ? "" : leaf).c_str(), &st) != 0)
		return status_from_errno(errno);
	// st is reused on purpose: the reference needs the numbers of the directory, not those of the
	// entry.
	if (stat(directory.c_str(), &st) != 0)
		return status_from_errno(errno);
	ref->device = st.st_dev;
	ref->directory = st.st_ino;
	ref->directory_path = directory;
	return ref->set_name(leaf.c_str());
}

// #pragma mark - BEntry

BEntry::BEntry()
{
}

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse)
{
	SetTo(dir, path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse)
{
	SetTo(ref, traverse);
}

BEntry::BEntry(const char* path, bool traverse)
{
	SetTo(path, traverse);
}

BEntry::BEntry(const BEntry& other) = default;
BEntry& BEntry::operator=(const BEntry& other) = default;
BEntry::~BEntry() = default;

void BEntry::Unset()
{
	fDirectory.clear();
	fName.clear();
	fStatus = B_NO_INIT;
}

// Common end of the SetTo() overloads that succeed. The arguments must not be this object's own
// fDirectory or fName, since Unset() clears those before they are read.
status_t BEntry::_Set(const std::string& directory, const std::string& name, bool traverse)
{
	Unset();
	if (name.empty() || name.find('/') != std::string::npos)
		return fStatus = B_BAD_VALUE;
	// The name and its terminating zero must fit in B_FILE_NAME_LENGTH bytes, the size GetName()
	// writes into.
	if (name.size() >= B_FILE_NAME_LENGTH)
		return fStatus = B_NAME_TOO_LONG;
	struct stat st;
	if (stat(directory.c_str(), &st) != 0)
		return fStatus = status_from_errno(errno);
	if (!S_ISDIR(st.st_mode))
		return fStatus = B_NOT_A_DIRECTORY;
	std::string dir = directory;
	std::string leaf = name;
	// A leaf that does not exist passes through unchanged even with `traverse`; only a link is
	// replaced, and one whose target cannot be resolved is an error.
	if (traverse && leaf != "." && lstat(join(dir, leaf).c_str(), &st) == 0
		&& S_ISLNK(st.st_mode)) {
		std::string resolved;
		status_t status = resolve(join(dir, leaf), &resolved);
		if (status != B_OK)
			return fStatus = status;
		split(resolved, &dir, &leaf);
		// The link led to the root, which has no leaf of its own.
		if (leaf.empty())
			leaf = ".";
	}
	fDirectory = dir;
	fName = leaf;
	return fStatus = B_OK;
}

status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse)
{
	if (dir == nullptr || path == nullptr)
		return fStatus = B_BAD_VALUE;
	if (dir->InitCheck() != B_OK)
		return fStatus = dir->InitCheck();
	if (path[0] == '/')
		return SetTo(path, traverse);
	return SetTo(join(dir->DirectoryPath(), path).c_str(), traverse);
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	// A slash in the name would let the reference reach outside its directory.
	if (ref == nullptr || ref->name == nullptr || ref->name[0] == '\0'
		|| strchr(ref->name, '/') != nullptr) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	if (ref->directory_path.empty()) {
		Unset();
		return fStatus = B_ENTRY_NOT_FOUND;
	}
	// The path beside the reference must still lead to its directory.
	struct stat st;
	if (stat(ref->directory_path.c_str(), &st) != 0) {
		Unset();
		return fStatus = status_from_errno(errno);
	}
	// The value -1 means the number was never set and is not compared. Otherwise both must match:
	// if the directory was deleted and another with a different inode now has its path, the
	// reference is stale.
	if ((ref->device != (dev_t)-1 && st.st_dev != ref->device)
		|| (ref->directory != (ino_t)-1 && st.st_ino != ref->directory)) {
		Unset();
		return fStatus = B_ENTRY_NOT_FOUND;
	}
	// Going through the path overload finds the directory's real name: "." in "/a" becomes "a" in
	// "/", and only the root keeps ".".
	if (strcmp(ref->name, ".") == 0)
		return SetTo(ref->directory_path.c_str(), traverse);
	return _Set(ref->directory_path, ref->name, traverse);
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
	if (path == nullptr || path[0] == '\0') {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	std::string directory;
	std::string leaf;
	status_t status = locate(path, &directory, &leaf);
	if (status != B_OK) {
		Unset();
		return fStatus = status;
	}
	return _Set(directory, leaf, traverse);
}

// Meaningful only while InitCheck() is B_OK, as Unset() empties both parts. The "." leaf belongs
// to the root, so the directory is already the full path.
std::string BEntry::FullPath() const
{
	if (fName == ".")
		return fDirectory;
	return join(fDirectory, fName);
}

// lstat() looks at the entry itself, so a link whose target is gone still exists.
bool BEntry::Exists() const
{
	struct stat st;
	return fStatus == B_OK && lstat(FullPath().c_str(), &st) == 0;
}

// Unlike get_ref_for_path(), this works for an entry that does not exist yet, because only its
// directory is looked up. The root is the exception and takes the other route.
status_t BEntry::GetRef(entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fName == ".") {
		status_t status = get_ref_for_path(fDirectory.c_str(), ref);
		return status;
	}
	struct stat st;
	if (stat(fDirectory.c_str(), &st) != 0)
		return status_from_errno(errno);
	ref->device = st.st_dev;
	ref->directory = st.st_ino;
	ref->directory_path = fDirectory;
	return ref->set_name(fName.c_str());
}

status_t BEntry::GetPath(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	return path->SetTo(FullPath().c_str());
}

// Sets a BEntry or a BDirectory to the directory the entry lives in; the
// root has none.
template <typename Target>
static status_t set_to_parent(const BEntry& entry, Target* target)
{
	if (target == nullptr)
		return B_BAD_VALUE;
	if (entry.InitCheck() != B_OK)
		return entry.InitCheck();
	// The path is copied out before the target is set, so an entry may be turned into its own
	// parent.
	std::string full = entry.FullPath();
	if (full == "/")
		return B_ENTRY_NOT_FOUND;
	std::string directory;
	std::string leaf;
	split(full, &directory, &leaf);
	return target->SetTo(directory.c_str());
}

status_t BEntry::GetParent(BEntry* entry) const
{
	return set_to_parent(*this, entry);
}

status_t BEntry::GetParent(BDirectory* dir) const
{
	return set_to_parent(*this, dir);
}

status_t BEntry::GetName(char* buffer) const
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	std::string name = fName;
	// For the root, splitting "/" gives an empty leaf, and the buffer receives "/" where Name()
	// returns ".".
	if (name == ".") {
		std::string directory;
		split(fDirectory, &directory, &name);
		if (name.empty())
			name = "/";
	}
	snprintf(buffer, B_FILE_NAME_LENGTH, "%s", name.c_str());
	return B_OK;
}

// The pointer leads into fName and holds only until the entry is changed or destroyed.
const char* BEntry::Name() const
{
	return fStatus == B_OK ? fName.c_str() : nullptr;
}

status_t BEntry::GetStat(struct stat* st) const
{
	if (st == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (lstat(FullPath().c_str(), st) != 0)
		return status_from_errno(errno);
	return B_OK;
}

bool BEntry::IsFile() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BEntry::IsDirectory() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

bool BEntry::IsSymLink() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

status_t BEntry::GetSize(off_t* size) const
{
	struct stat st;
	status_t status = GetStat(&st);
	if (status == B_OK && size != nullptr)
		*size = st.st_size;
	return size == nullptr ? B_BAD_VALUE : status;
}

status_t BEntry::GetModificationTime(time_t* mtime) const
{
	struct stat st;
	status_t status = GetStat(&st);
	if (status == B_OK && mtime != nullptr)
		*mtime = st.st_mtime;
	return mtime == nullptr ? B_BAD_VALUE : status;
}

status_t BEntry::Rename(const char* newName, bool clobber)
{
	if (newName == nullptr || newName[0] == '\0')
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// A relative name stays in the entry's directory; an absolute one can move the entry
	// elsewhere.
	std::string target = newName[0] == '/' ? std::string(newName) : join(fDirectory, newName);
	struct stat st;
	// rename() replaces an existing file without asking, so the target is looked up first. With
	// lstat() even a dangling link counts as existing.
	if (!clobber && lstat(target.c_str(), &st) == 0)
		return B_FILE_EXISTS;
	if (rename(FullPath().c_str(), target.c_str()) != 0)
		return status_from_errno(errno);
	// The object follows the entry to its new place.
	return SetTo(target.c_str());
}

// rmdir() takes only empty directories, so a full one gives an error. A link to a directory is
// unlinked and its target stays. The object keeps its path afterwards, and Exists() then returns
// false.
status_t BEntry::Remove()
{
	if (fStatus != B_OK)
		return fStatus;
	std::string full = FullPath();
	struct stat st;
	if (lstat(full.c_str(), &st) != 0)
		return status_from_errno(errno);
	int result = S_ISDIR(st.st_mode) ? rmdir(full.c_str()) : unlink(full.c_str());
	return result == 0 ? B_OK : status_from_errno(errno);
}

bool BEntry::operator==(const BEntry& other) const
{
	// Two entries that are not set are equal, whatever their error codes; a set and an unset one
	// differ.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return FullPath() == other.FullPath();
}
