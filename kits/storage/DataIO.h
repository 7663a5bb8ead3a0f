#ifndef LUMO_DATA_IO_H
#define LUMO_DATA_IO_H

// Byte streams. Read and Write return the number of bytes moved (0 at the
// end of the data) or a negative status. Offsets are 64 bits.

#include <SupportDefs.h>

#include <cstdio>
#include <sys/types.h>
#include <vector>

class BDataIO {
public:
	BDataIO() = default;
	virtual ~BDataIO();

	// B_UNSUPPORTED unless a subclass provides them.
	virtual ssize_t Read(void* buffer, size_t size);
	virtual ssize_t Write(const void* buffer, size_t size);
	virtual status_t Flush();

	// Loop until all `size` bytes moved: B_OK, B_PARTIAL_READ /
	// B_PARTIAL_WRITE at the end of the data, or the stream's error.
	// *bytesMoved (when given) gets what did move.
	status_t ReadExactly(void* buffer, size_t size, size_t* bytesRead = nullptr);
	status_t WriteExactly(const void* buffer, size_t size, size_t* bytesWritten = nullptr);

private:
	BDataIO(const BDataIO&) = delete;
	BDataIO& operator=(const BDataIO&) = delete;
};

// A stream with a position. Read and Write go through ReadAt and WriteAt at
// the current position and move it.
class BPositionIO : public BDataIO {
public:
	BPositionIO() = default;
	virtual ~BPositionIO();

	virtual ssize_t Read(void* buffer, size_t size) override;
	virtual ssize_t Write(const void* buffer, size_t size) override;

	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;
	// SEEK_SET, SEEK_CUR or SEEK_END; the new position, or B_BAD_VALUE for
	// a negative one or an unknown mode.
	virtual off_t Seek(off_t position, uint32 seekMode) = 0;
	virtual off_t Position() const = 0;
	virtual status_t SetSize(off_t size);
	virtual status_t GetSize(off_t* size) const;
};

// Growable memory. Writing past the end grows the buffer (any gap reads
// as zeros); seeking past the end is allowed.
class BMallocIO : public BPositionIO {
public:
	BMallocIO();
	virtual ~BMallocIO();

	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	virtual off_t Seek(off_t position, uint32 seekMode) override;
	virtual off_t Position() const override;
	virtual status_t SetSize(off_t size) override;

	// The capacity grows in multiples of the block size (default 256).
	void SetBlockSize(size_t blockSize);
	const void* Buffer() const;
	size_t BufferLength() const;

private:
	status_t _Reserve(size_t size);

	char* fData = nullptr;
	size_t fLength = 0;
	size_t fCapacity = 0;
	size_t fBlockSize = 256;
	off_t fPosition = 0;
};

// Memory the caller owns, of a fixed size. Writes past the buffer's end
// are cut short (B_DEVICE_FULL when nothing fits); the read-only form
// refuses writes with B_NOT_ALLOWED.
class BMemoryIO : public BPositionIO {
public:
	BMemoryIO(void* data, size_t length);
	BMemoryIO(const void* data, size_t length);
	virtual ~BMemoryIO();

	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	virtual off_t Seek(off_t position, uint32 seekMode) override;
	virtual off_t Position() const override;
	// Within the buffer only (B_BAD_VALUE past it, B_NOT_ALLOWED when
	// read-only).
	virtual status_t SetSize(off_t size) override;

private:
	char* fData;
	size_t fBufferSize;
	size_t fLength;
	off_t fPosition = 0;
	bool fReadOnly;
};

#endif
