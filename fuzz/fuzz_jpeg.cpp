// Feeds arbitrary bytes to the JPEG translator, linked in as it is
// (no module loading), so that the fuzzer sees its code alone.
#include "DiscardingIO.h"
#include "FuzzSetup.h"

#include <JPEGTranslator.h>
#include <TranslatorFormats.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static JPEGTranslator* translator = new JPEGTranslator();
	BMemoryIO source(data, size);
	DiscardingIO destination;
	translator->Translate(&source, nullptr, nullptr, B_TRANSLATOR_BITMAP, &destination);
	return 0;
}
