#ifndef LUMO_DIRECTORY_H
#define LUMO_DIRECTORY_H

// BDirectory: an open directory. Its entries are read once when the
// iteration starts (at the first GetNext*() after construction or Rewind())
// and yielded without "." and "..", in natural_compare() order whatever
// the file system's own order; the end is B_ENTRY_NOT_FOUND.

#include <Entry.h>
#include <StorageDefs.h>

#include <string>
#include <vector>

class BEntry;
class BPath;

class BDirectory {
public:
	BDirectory();
	BDirectory(const char* path);
	BDirectory(const entry_ref* ref);
	BDirectory(const BEntry* entry);
	BDirectory(const BDirectory* dir, const char* path);
	BDirectory(const BDirectory& other);
	BDirectory& operator=(const BDirectory& other);
	virtual ~BDirectory();

	// B_NOT_A_DIRECTORY when the entry is something else.
	status_t SetTo(const char* path);
	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const BDirectory* dir, const char* path);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	status_t GetEntry(BEntry* entry) const;
	status_t GetNextRef(entry_ref* ref);
	status_t GetNextEntry(BEntry* entry, bool traverse = false);
	status_t Rewind();
	int32 CountEntries() const;
	// A relative path is taken against this directory. `nodeFlags` is a set
	// of node_flavor bits the entry must match.
	bool Contains(const char* path, int32 nodeFlags = B_ANY_NODE) const;
	bool Contains(const BEntry* entry, int32 nodeFlags = B_ANY_NODE) const;
	status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;
	status_t CreateDirectory(const char* path, BDirectory* dir);
	bool IsRootDirectory() const;

	// Kit-internal: the directory's absolute path and descriptor.
	const std::string& DirectoryPath() const { return fPath; }
	int FileDescriptor() const { return fFD; }

private:
	status_t _ReadNames();
	std::string _Resolve(const char* path) const;

	int fFD = -1;
	std::string fPath;
	dev_t fDevice = 0;
	ino_t fInode = 0;
	std::vector<std::string> fNames;
	size_t fNext = 0;
	bool fRead = false;
	status_t fStatus = B_NO_INIT;
};

#endif
