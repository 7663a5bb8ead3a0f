/*
 * Turns path text, directories, entries and entry refs into one absolute, folded path string kept
 * with a status. The other SetTo overloads end in the string SetTo, which joins, folds and, on
 * request, resolves links. A failed SetTo clears the text and keeps the error, so fPath holds text
 * only while fStatus is B_OK, and the getters test the status first.
 */
#include <Path.h>

#include <Directory.h>
#include <Entry.h>

#include "PathUtils.h"

using namespace path_utils;

BPath::BPath()
{
}

BPath::BPath(const char* dir, const char* leaf, bool normalize)
{
	SetTo(dir, leaf, normalize);
}

BPath::BPath(const BDirectory* dir, const char* leaf, bool normalize)
{
	SetTo(dir, leaf, normalize);
}

BPath::BPath(const BEntry* entry)
{
	SetTo(entry);
}

BPath::BPath(const entry_ref* ref)
{
	SetTo(ref);
}

void BPath::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	if (path == nullptr || path[0] == '\0' || (leaf != nullptr && leaf[0] == '/')) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	std::string full = make_absolute(path);
	if (leaf != nullptr)
		full = join(full, leaf);
	// Folding comes before links are resolved, so ".." drops the name before it as text:
	// "/a/link/../b" becomes "/a/b" wherever link points.
	full = fold(full);
	if (normalize && full != "/") {
		// The directory part through the file system, links resolved; the
		// leaf itself need not exist.
		std::string directory;
		std::string name;
		split(full, &directory, &name);
		std::string resolved;
		status_t status = resolve(directory, &resolved);
		if (status != B_OK) {
			Unset();
			return fStatus = status;
		}
		full = join(resolved, name);
	}
	fPath = full;
	return fStatus = B_OK;
}

status_t BPath::SetTo(const BDirectory* dir, const char* leaf, bool normalize)
{
	if (dir == nullptr || dir->InitCheck() != B_OK) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	return SetTo(dir->DirectoryPath().c_str(), leaf, normalize);
}

status_t BPath::SetTo(const BEntry* entry)
{
	if (status_t status = path_utils::entry_status(entry); status != B_OK) {
		Unset();
		return fStatus = status;
	}
	return SetTo(entry->FullPath().c_str());
}

status_t BPath::SetTo(const entry_ref* ref)
{
	if (ref == nullptr) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	BEntry entry(ref);
	return SetTo(&entry);
}

status_t BPath::Append(const char* path, bool normalize)
{
	// A null or absolute argument leaves the path as it was, but a failure inside SetTo clears it.
	if (fStatus != B_OK)
		return fStatus;
	if (path == nullptr || path[0] == '/')
		return B_BAD_VALUE;
	std::string current = fPath;
	return SetTo(current.c_str(), path, normalize);
}

const char* BPath::Path() const
{
	return fStatus == B_OK ? fPath.c_str() : nullptr;
}

const char* BPath::Leaf() const
{
	if (fStatus != B_OK)
		return nullptr;
	// The text starts with '/', so rfind finds one. "/a/bc" gives "bc"; for "/" the pointer lands
	// on the terminating zero.
	return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fPath == "/")
		return B_ENTRY_NOT_FOUND;
	// The parts are local copies, so path may be this very object.
	std::string directory;
	std::string leaf;
	split(fPath, &directory, &leaf);
	return path->SetTo(directory.c_str());
}

bool BPath::operator==(const BPath& other) const
{
	// The status counts too: an unset path differs from one that failed with B_BAD_VALUE, though
	// both are empty.
	return fStatus == other.fStatus && fPath == other.fPath;
}

bool BPath::operator==(const char* path) const
{
	const char* mine = Path();
	// An uninitialized path equals nullptr and no string.
	if (mine == nullptr || path == nullptr)
		return mine == path;
	return fPath == path;
}
