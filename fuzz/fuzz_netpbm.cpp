// Feeds arbitrary bytes to the Netpbm translator (id 10) through the roster.
#include "DiscardingIO.h"

#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMemoryIO source(data, size);
	DiscardingIO destination;
	BTranslatorRoster::Default()->Translate(10, &source, nullptr, &destination,
		B_TRANSLATOR_BITMAP);
	return 0;
}
