// lumo-decoder: the sandboxed process in which the viewer's pictures are
// decoded (kits/translation/DecoderProcess.h starts it).
#include "DecoderMain.h"

int main(int argc, char** argv)
{
	return RunDecoder(argc, argv);
}
