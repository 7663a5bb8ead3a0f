// Feeds arbitrary bytes to the TIFF translator, linked in as it is
// (no module loading), so that the fuzzer sees its code alone.
#include "DiscardingIO.h"
#include "FuzzSetup.h"

#include <TiffCodec.h>
#include <TranslatorFormats.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static LibraryTranslator* translator = new LibraryTranslator(TiffCodec::Description());
	BMemoryIO source(data, size);
	DiscardingIO destination;
	translator->Translate(&source, nullptr, nullptr, B_TRANSLATOR_BITMAP, &destination);
	return 0;
}
