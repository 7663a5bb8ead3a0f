/*
 * Reads the rest of a stream into memory up to a limit, or peeks at it without moving its
 * position.
 */
#include "StreamBytes.h"

#include <cstdio>
#include <new>

status_t
StreamBytes::ReadAll(BPositionIO* source, std::vector<uint8>& bytes)
{
	bytes.clear();
	off_t start = source->Position();
	off_t size = 0;
	// The size only serves to refuse early and to reserve once; a stream that cannot tell its size
	// is still read.
	if (start >= 0 && source->GetSize(&size) == B_OK && size >= start) {
		if (uint64(size - start) > kMaxFileBytes)
			return B_NO_MEMORY;
		try {
			bytes.reserve(size_t(size - start));
		} catch (const std::bad_alloc&) {
			return B_NO_MEMORY;
		}
	}
	uint8 chunk[65536];
	for (;;) {
		ssize_t got = source->Read(chunk, sizeof(chunk));
		if (got < 0)
			return status_t(got);
		if (got == 0)
			break;
		// Checked again because the stream may deliver more than its size promised.
		if (bytes.size() + size_t(got) > kMaxFileBytes)
			return B_NO_MEMORY;
		try {
			bytes.insert(bytes.end(), chunk, chunk + got);
		} catch (const std::bad_alloc&) {
			return B_NO_MEMORY;
		}
	}
	return B_OK;
}

ssize_t
StreamBytes::Peek(BPositionIO* source, void* buffer, size_t count)
{
	off_t start = source->Position();
	if (start < 0)
		return ssize_t(start);
	ssize_t got = source->ReadAt(start, buffer, count);
	return got;
}
