// Feeds arbitrary bytes to the BMP translator, linked in as it is
// (no module loading), so that the fuzzer sees its code alone.
#include "DiscardingIO.h"
#include "FuzzSetup.h"

#include <BMPTranslator.h>
#include <TranslatorFormats.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static BMPTranslator* translator = new BMPTranslator();
	BMemoryIO source(data, size);
	DiscardingIO destination;
	translator->Translate(&source, nullptr, nullptr, B_TRANSLATOR_BITMAP, &destination);
	return 0;
}
