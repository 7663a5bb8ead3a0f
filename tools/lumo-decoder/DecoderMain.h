#ifndef LUMO_DECODER_MAIN_H
#define LUMO_DECODER_MAIN_H

// The decoder process's life, from its first instruction to its exit:
// main() calls it after adding any translators of its own to the default
// roster (the test build adds a hostile one).
int RunDecoder(int argc, char** argv);

#endif
