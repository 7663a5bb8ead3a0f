#ifndef LUMO_BUILTIN_TRANSLATORS_H
#define LUMO_BUILTIN_TRANSLATORS_H

// The table the default roster is filled from (kit-internal).

#include <TranslationDefs.h>

class BTranslator;

struct builtin_translator {
	translator_id id;
	const char* name;          // short name, for diagnostics
	BTranslator* (*make)();    // a new translator; the roster owns it
};

// The rows in id order; *outCount set to their number.
const builtin_translator* builtin_translators(int32* outCount);

#endif
