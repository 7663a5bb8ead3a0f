#include "CacheSizeOption.h"

#include <cstring>

namespace {

const char kPrefix[] = "--cache-size=";

} // namespace

bool CacheSizeOption::Parse(const char* argument, uint64* outBytes, bool* outValid)
{
	const size_t prefixLength = sizeof(kPrefix) - 1;
	if (strncmp(argument, kPrefix, prefixLength) != 0)
		return false;
	const char* digits = argument + prefixLength;
	// Digits only: no sign, no blanks, no suffix, so that a typo is told
	// rather than read as some other size.
	uint64 megabytes = 0;
	*outValid = *digits != '\0';
	for (const char* c = digits; *c != '\0' && *outValid; c++) {
		if (*c < '0' || *c > '9' || megabytes > (UINT64_MAX >> 20) / 10)
			*outValid = false;
		else
			megabytes = megabytes * 10 + uint64(*c - '0');
	}
	if (*outValid && megabytes > (UINT64_MAX >> 20))
		*outValid = false;
	*outBytes = *outValid ? megabytes << 20 : 0;
	return true;
}
