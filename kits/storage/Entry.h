#ifndef LUMO_ENTRY_H
#define LUMO_ENTRY_H

// entry_ref names an entry by (device, directory inode, name). Linux cannot
// open a directory by its inode, so the directory's absolute path is kept
// beside them; equality compares device, directory and name only.
//
// BEntry is an entry in a directory that exists; the entry itself need not
// exist (Exists() tells).

#include <StorageDefs.h>
#include <SupportDefs.h>

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

class BDirectory;
class BPath;

struct entry_ref {
	entry_ref();
	entry_ref(dev_t device, ino_t directory, const char* name);
	entry_ref(const entry_ref& other);
	entry_ref& operator=(const entry_ref& other);
	~entry_ref();

	status_t set_name(const char* name);

	bool operator==(const entry_ref& other) const;
	bool operator!=(const entry_ref& other) const { return !(*this == other); }

	dev_t device = (dev_t)-1;
	ino_t directory = (ino_t)-1;
	char* name = nullptr;
	// The directory's absolute path (without a trailing slash but for "/").
	std::string directory_path;
};

// The reference of an existing entry (not followed when it is a link). A
// relative path is taken against the current directory. B_BAD_VALUE for
// nullptr or "", B_ENTRY_NOT_FOUND when the entry does not exist,
// otherwise what the file system says.
status_t get_ref_for_path(const char* path, entry_ref* ref);

class BEntry {
public:
	BEntry();
	BEntry(const BDirectory* dir, const char* path, bool traverse = false);
	BEntry(const entry_ref* ref, bool traverse = false);
	BEntry(const char* path, bool traverse = false);
	BEntry(const BEntry& other);
	BEntry& operator=(const BEntry& other);
	virtual ~BEntry();

	status_t InitCheck() const { return fStatus; }
	bool Exists() const;

	// B_BAD_VALUE for nullptr, an empty name or a name holding '/';
	// B_ENTRY_NOT_FOUND when the directory does not exist. With `traverse`
	// a symbolic link is replaced by what it points to (which must exist).
	status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
	status_t SetTo(const entry_ref* ref, bool traverse = false);
	status_t SetTo(const char* path, bool traverse = false);
	void Unset();

	status_t GetRef(entry_ref* ref) const;
	status_t GetPath(BPath* path) const;
	status_t GetParent(BEntry* entry) const;
	status_t GetParent(BDirectory* dir) const;
	// `buffer` holds at least B_FILE_NAME_LENGTH bytes.
	status_t GetName(char* buffer) const;
	const char* Name() const;

	bool IsFile() const;
	bool IsDirectory() const;
	bool IsSymLink() const;
	// Of the entry itself (a link is not followed).
	status_t GetStat(struct stat* st) const;
	status_t GetSize(off_t* size) const;
	status_t GetModificationTime(time_t* mtime) const;

	status_t Rename(const char* newName, bool clobber = false);
	status_t Remove();

	bool operator==(const BEntry& other) const;
	bool operator!=(const BEntry& other) const { return !(*this == other); }

	// Kit-internal: the entry's absolute path.
	std::string FullPath() const;

private:
	status_t _Set(const std::string& directory, const std::string& name, bool traverse);

	std::string fDirectory;
	std::string fName;
	status_t fStatus = B_NO_INIT;
};

#endif
