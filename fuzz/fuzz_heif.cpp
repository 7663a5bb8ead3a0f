// Feeds arbitrary bytes to the HEIF/AVIF translator, linked in as it is
// (no module loading), so that the fuzzer sees its code alone.
#include "DiscardingIO.h"
#include "FuzzSetup.h"
#include "PlayFrames.h"

#include <HeifCodec.h>
#include <TranslatorFormats.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static LibraryTranslator* translator = new LibraryTranslator(HeifCodec::Description());
	BMemoryIO source(data, size);
	DiscardingIO destination;
	translator->Translate(&source, nullptr, nullptr, B_TRANSLATOR_BITMAP, &destination);
	PlayFrames(translator, data, size);
	return 0;
}
