#ifndef LUMO_STREAM_BYTES_H
#define LUMO_STREAM_BYTES_H

#include <DataIO.h>

#include <vector>

// Whole-file input for the libraries that decode from memory.
class StreamBytes {
public:
	// Reads from the stream's position to its end, at most
	// DecodeLimits::kMaxFileBytes; B_NO_MEMORY beyond that.
	static status_t ReadAll(BPositionIO* source, std::vector<uint8>& bytes);
	// Reads up to `count` bytes at the stream's position without moving it.
	static ssize_t Peek(BPositionIO* source, void* buffer, size_t count);
};

#endif
