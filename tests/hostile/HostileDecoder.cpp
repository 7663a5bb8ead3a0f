// lumo-decoder-hostile: the decoder process with HostileTranslator added
// to its roster, for the tests that check what a misbehaving decoder can
// and cannot do to the viewer.
#include "DecoderMain.h"
#include "HostileTranslator.h"

#include <TranslatorRoster.h>

int main(int argc, char** argv)
{
	BTranslatorRoster::Default()->AddTranslator(new HostileTranslator);
	return RunDecoder(argc, argv);
}
