#ifndef LUMO_STREAM_BYTES_H
#define LUMO_STREAM_BYTES_H

#include <DataIO.h>

#include <vector>

// Whole-file input for the libraries that decode from memory.
class StreamBytes {
public:
	// Far above any real file of a picture within the pixel limit.
	static constexpr uint64 kMaxFileBytes = uint64(1) << 31;

	// Reads from the stream's position to its end, at most kMaxFileBytes;
	// B_NO_MEMORY beyond that.
	static status_t ReadAll(BPositionIO* source, std::vector<uint8>& bytes);
	// Reads up to `count` bytes at the stream's position without moving it.
	static ssize_t Peek(BPositionIO* source, void* buffer, size_t count);
};

#endif
