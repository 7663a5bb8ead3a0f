// Feeds arbitrary bytes to the QOI translator (id 11) through the roster.
#include "DiscardingIO.h"

#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMemoryIO source(data, size);
	DiscardingIO destination;
	BTranslatorRoster::Default()->Translate(11, &source, nullptr, &destination,
		B_TRANSLATOR_BITMAP);
	return 0;
}
