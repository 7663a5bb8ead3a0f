#ifndef LUMO_SAFE_FILE_H
#define LUMO_SAFE_FILE_H

// BSafeFile: writes a file so that whatever was there before stays whole
// until the new contents are complete.
//
// The new contents go to a file of their own beside the target: an unnamed
// one (O_TMPFILE) where the file system makes them, else one under an
// unpredictable name of the pattern ".lumo-save-<16 hex digits>.tmp",
// created exclusively and readable by its owner alone while it is written.
// Commit() flushes it to the disk, gives it the old file's permission bits
// and owner (or the umask's bits for a new file) and renames it over the
// target; on every failure, and when the object goes uncommitted, the new
// file is removed and the target is untouched.
//
// The target. A symbolic link is followed to the file it names (a dangling
// link's file is created); a loop of links is B_LINK_LIMIT. A directory is
// B_IS_A_DIRECTORY, any other thing that is not a regular file (a FIFO, a
// device, a socket) B_BAD_TYPE; neither is ever opened. An existing file
// the caller may not write is B_PERMISSION_DENIED rather than replaced.
//
// Temporary files of the pattern that a killed writer left in the folder
// are removed by the next SetTo there. A writer holds a lock on its file for
// as long as it lives, so the file of a save still running in another
// process is never taken for a stale one.
//
// Errors are the kits' statuses of the system's reasons (B_NAME_TOO_LONG,
// B_DEVICE_FULL, B_READ_ONLY_DEVICE, B_PERMISSION_DENIED, ...). The first
// failed write is remembered and returned by Commit().

#include <string>

#include <DataIO.h>

class BSafeFile : public BPositionIO {
public:
	BSafeFile();
	explicit BSafeFile(const char* path);
	// Discards what was written unless Commit() succeeded.
	~BSafeFile() override;

	BSafeFile(const BSafeFile&) = delete;
	BSafeFile& operator=(const BSafeFile&) = delete;

	// Prepares to replace the file at path (discarding what an earlier
	// SetTo prepared); the status of the preparation.
	status_t SetTo(const char* path);
	status_t InitCheck() const { return fStatus; }
	// The file that Commit() replaces or makes: path, or the file its links
	// lead to. Empty before a SetTo that found it.
	const char* Target() const { return fTarget.c_str(); }

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

	// Puts the new contents in the target's place. B_OK once they are on
	// the disk under the target's name; otherwise nothing changed. The
	// object is closed either way.
	status_t Commit();
	// Drops what was written; the target stays as it was.
	void Discard();

	// Kit-internal, for tests: whether a folder entry is one of ours, and a
	// switch that makes SetTo use a named file even where an unnamed one
	// could be made.
	static bool IsTemporaryName(const char* name);
	static void SetUnnamedFilesAllowed(bool allowed);

private:
	status_t Prepare(const char* path);
	status_t CreateNamed();
	status_t LinkUnnamed();
	void RemoveStaleFiles();
	void Close();

	int fFD = -1;
	int fDirectoryFD = -1;
	status_t fStatus = B_NO_INIT;
	std::string fTarget;
	std::string fLeaf;
	// Empty while the new file has no name.
	std::string fTemporary;
	bool fReplacing = false;
	uint32 fOldMode = 0;
	uint32 fOldOwner = 0;
	uint32 fOldGroup = 0;
	off_t fPosition = 0;
};

#endif
