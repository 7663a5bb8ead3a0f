#ifndef LUMO_TRANSLATOR_MODULE_H
#define LUMO_TRANSLATOR_MODULE_H

// What a translator module exports (kit-internal): one C function,
// lumo_translator_module, giving the module's fixed id and a way to make its
// translator. The build writes the exporting source of each module from
// its lumo_add_translator call (cmake/Translators.cmake), so a translator's
// own sources never mention modules and link as well into a test.

#include <TranslationDefs.h>

class BTranslator;

// Raised whenever the struct below changes; the roster refuses modules
// built against another.
#define LUMO_TRANSLATOR_MODULE_ABI 1
#define LUMO_TRANSLATOR_MODULE_ENTRY "lumo_translator_module"

struct translator_module {
	uint32 abi; // LUMO_TRANSLATOR_MODULE_ABI
	translator_id id;
	// A new translator that the caller owns, or null when it could not be
	// made; never throws.
	BTranslator* (*instantiate)();
};

typedef const translator_module* (*translator_module_entry)();

// Defines the module's entry; `make` is an expression giving a new translator.
#define LUMO_TRANSLATOR_MODULE(moduleId, make)                                                     \
	namespace {                                                                                    \
	BTranslator* lumo_instantiate_translator()                                                     \
	{                                                                                              \
		try {                                                                                      \
			return make;                                                                           \
		} catch (...) {                                                                            \
			return nullptr;                                                                        \
		}                                                                                          \
	}                                                                                              \
	}                                                                                              \
	extern "C" __attribute__((visibility("default"))) const translator_module*                     \
	lumo_translator_module()                                                                       \
	{                                                                                              \
		static const translator_module module = {LUMO_TRANSLATOR_MODULE_ABI, moduleId,             \
		                                         lumo_instantiate_translator};                     \
		return &module;                                                                            \
	}

#endif
