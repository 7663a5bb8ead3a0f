#ifndef LUMO_DECODE_CACHE_KEY_H
#define LUMO_DECODE_CACHE_KEY_H

// Kit-internal: what names a file's content for the decode cache. Paths
// do not: a file rewritten in place or replaced by a rename keeps its
// path. The device and inode tell a replaced file; the size, the
// modification and the change times (to the nanosecond) tell one written
// in place. The change time is there because a program can set the
// modification time back, but not the change time.

#include <cstdint>
#include <ctime>

struct DecodeCacheKey {
	uint64_t device = 0;
	uint64_t inode = 0;
	int64_t size = 0;
	timespec modified{};
	timespec changed{};

	bool operator==(const DecodeCacheKey& other) const;
	bool operator!=(const DecodeCacheKey& other) const { return !(*this == other); }

	// The key of the regular file at path (links followed, as a decode
	// follows them). False for what does not exist or is not a regular
	// file: such entries are never kept.
	static bool Of(const char* path, DecodeCacheKey* outKey);

	// A file modified so shortly before `now' that a further write could
	// leave every field above unchanged: file times tick coarsely (a
	// jiffy on most Linux file systems, two seconds on FAT). Its decoded
	// pixels are not kept, since they could not be told from the next
	// content's.
	bool IsRacy(const timespec& now) const;
};

#endif
