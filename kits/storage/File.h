#ifndef LUMO_FILE_H
#define LUMO_FILE_H

// BFile: a regular file opened with one of the open modes of StorageDefs.h.
// Files are created with mode 0666 less the umask. Opening a directory is
// B_IS_A_DIRECTORY.

#include <DataIO.h>
#include <StorageDefs.h>

class BDirectory;
class BEntry;
struct entry_ref;

class BFile : public BPositionIO {
public:
	BFile();
	BFile(const char* path, uint32 openMode);
	BFile(const entry_ref* ref, uint32 openMode);
	BFile(const BEntry* entry, uint32 openMode);
	BFile(const BDirectory* dir, const char* path, uint32 openMode);
	virtual ~BFile();

	status_t SetTo(const char* path, uint32 openMode);
	status_t SetTo(const entry_ref* ref, uint32 openMode);
	status_t SetTo(const BEntry* entry, uint32 openMode);
	status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	bool IsReadable() const;
	bool IsWritable() const;

	virtual ssize_t Read(void* buffer, size_t size) override;
	virtual ssize_t Write(const void* buffer, size_t size) override;
	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	virtual off_t Seek(off_t position, uint32 seekMode) override;
	virtual off_t Position() const override;
	virtual status_t SetSize(off_t size) override;
	virtual status_t GetSize(off_t* size) const override;

	// Flushes the file's data to the disk (fsync).
	status_t Sync();

	// Kit-internal: the descriptor, owned by the file.
	int FileDescriptor() const { return fFD; }

private:
	status_t _Open(const char* path, uint32 openMode);

	int fFD = -1;
	uint32 fMode = 0;
	status_t fStatus = B_NO_INIT;

	BFile(const BFile&) = delete;
	BFile& operator=(const BFile&) = delete;
};

#endif
