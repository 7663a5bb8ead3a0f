#ifndef LUMO_DISCARDING_IO_H
#define LUMO_DISCARDING_IO_H

// A destination that takes every write and keeps nothing but its size, so
// that a fuzzed header claiming a huge picture costs no memory to accept.

#include <DataIO.h>

class DiscardingIO : public BPositionIO {
public:
	ssize_t ReadAt(off_t, void*, size_t) override { return 0; }
	ssize_t WriteAt(off_t position, const void*, size_t size) override
	{
		if (position + off_t(size) > fSize)
			fSize = position + off_t(size);
		return ssize_t(size);
	}
	off_t Seek(off_t position, uint32 mode) override
	{
		off_t base = mode == SEEK_CUR ? fPosition : mode == SEEK_END ? fSize : 0;
		if (base + position < 0)
			return B_BAD_VALUE;
		return fPosition = base + position;
	}
	off_t Position() const override { return fPosition; }
	status_t GetSize(off_t* size) const override
	{
		*size = fSize;
		return B_OK;
	}

private:
	off_t fPosition = 0;
	off_t fSize = 0;
};

#endif
