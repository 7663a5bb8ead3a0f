// Writes a translator module's manifest, at build time:
//   lumo-translator-manifest MODULE.so OUTPUT.translator
// The manifest is taken from the module's own translator, so that what the
// roster lists without loading a module is what the module says of itself.

#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <string>

#include <Translator.h>
#include <TranslatorManifest.h>
#include <TranslatorModule.h>

int main(int argc, char** argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: lumo-translator-manifest MODULE.so OUTPUT.translator\n");
		return 2;
	}
	void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
	if (handle == nullptr) {
		fprintf(stderr, "lumo-translator-manifest: %s\n", dlerror());
		return 1;
	}
	auto entry =
	    reinterpret_cast<translator_module_entry>(dlsym(handle, LUMO_TRANSLATOR_MODULE_ENTRY));
	const translator_module* module = entry != nullptr ? entry() : nullptr;
	if (module == nullptr || module->abi != LUMO_TRANSLATOR_MODULE_ABI || module->id == 0) {
		fprintf(stderr, "lumo-translator-manifest: %s is not a translator module of this kit\n",
		        argv[1]);
		return 1;
	}
	std::unique_ptr<BTranslator> translator(module->instantiate());
	if (translator == nullptr) {
		fprintf(stderr, "lumo-translator-manifest: %s could not make its translator\n", argv[1]);
		return 1;
	}
	TranslatorManifest manifest = TranslatorManifest::Describe(*translator, module->id);
	if (manifest.signatures.empty()) {
		// Legal, but such a module is loaded for every file nobody else
		// claims; the build should say so.
		fprintf(stderr, "lumo-translator-manifest: %s declares no signatures\n", argv[1]);
	}
	std::string temporary = std::string(argv[2]) + ".tmp";
	status_t status = manifest.Write(temporary.c_str());
	if (status != B_OK || rename(temporary.c_str(), argv[2]) != 0) {
		remove(temporary.c_str());
		fprintf(stderr, "lumo-translator-manifest: could not write %s\n", argv[2]);
		return 1;
	}
	// The translator's code lives in the module: it goes first.
	translator.reset();
	return 0;
}
