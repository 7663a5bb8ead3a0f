#ifndef LUMO_PATH_H
#define LUMO_PATH_H

// BPath: an absolute path. A relative path is made absolute against the
// current directory and normalized; normalizing folds "//", "." and ".."
// by the text alone. A trailing '/' is dropped.

#include <StorageDefs.h>
#include <SupportDefs.h>

#include <string>

class BDirectory;
class BEntry;
struct entry_ref;

class BPath {
public:
	BPath();
	BPath(const char* dir, const char* leaf = nullptr, bool normalize = false);
	BPath(const BDirectory* dir, const char* leaf, bool normalize = false);
	BPath(const BEntry* entry);
	BPath(const entry_ref* ref);
	BPath(const BPath& other) = default;
	BPath& operator=(const BPath& other) = default;
	virtual ~BPath() = default;

	status_t InitCheck() const { return fStatus; }

	// B_BAD_VALUE for nullptr, "", or a leaf that is absolute.
	status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
	status_t SetTo(const BDirectory* dir, const char* leaf = nullptr, bool normalize = false);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const entry_ref* ref);
	void Unset();
	status_t Append(const char* path, bool normalize = false);

	// nullptr when not initialized.
	const char* Path() const;
	// The last component ("" for "/"); nullptr when not initialized.
	const char* Leaf() const;
	// B_ENTRY_NOT_FOUND for "/".
	status_t GetParent(BPath* path) const;

	bool operator==(const BPath& other) const;
	bool operator==(const char* path) const;
	bool operator!=(const BPath& other) const { return !(*this == other); }

private:
	std::string fPath;
	status_t fStatus = B_NO_INIT;
};

#endif
