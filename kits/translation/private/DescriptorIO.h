#ifndef LUMO_DESCRIPTOR_IO_H
#define LUMO_DESCRIPTOR_IO_H

// Kit-internal: a read-only stream over a descriptor that someone else
// opened and closes (the decoder process's one file). It reads with pread
// and takes the size once, with lseek, since that is all a locked-down
// decoder may do with it.

#include <DataIO.h>

class DescriptorIO : public BPositionIO {
public:
	explicit DescriptorIO(int fd);

	// B_OK, or why the descriptor cannot be read from.
	status_t InitCheck() const { return fStatus; }

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 mode) override;
	off_t Position() const override { return fPosition; }
	status_t GetSize(off_t* size) const override;

private:
	int fFD;
	status_t fStatus = B_NO_INIT;
	off_t fSize = 0;
	off_t fPosition = 0;
};

#endif
