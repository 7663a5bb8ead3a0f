#ifndef CACHE_SIZE_OPTION_H
#define CACHE_SIZE_OPTION_H

#include <SupportDefs.h>

// "--cache-size=MB": the memory for pictures decoded ahead, in mebibytes;
// 0 turns decoding ahead off.
class CacheSizeOption {
public:
	// True when argument is this option; *outBytes is then the budget in
	// bytes, or *outValid false for a value that is not a whole number of
	// MB the machine could address.
	static bool Parse(const char* argument, uint64* outBytes, bool* outValid);
};

#endif
