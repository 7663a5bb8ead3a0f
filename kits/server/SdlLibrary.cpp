/*
 * Binds SDL2 at run time: each listed function gets a pointer of the same name in this namespace,
 * null until Load opens the library and looks the symbols up in turn. Load has to succeed before
 * the pointers are called.
 */
#define LUMO_SDL_LIBRARY_ITSELF
#include "SdlLibrary.h"

#include <dlfcn.h>

namespace lumo::sdl {

#define LUMO_SDL_DEFINE(name) decltype(&::name) name = nullptr;
LUMO_SDL_FUNCTIONS(LUMO_SDL_DEFINE)
#undef LUMO_SDL_DEFINE

bool Load(std::string* error)
{
	// Kept for the life of the process, as the windows it makes are.
	void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
	if (library == nullptr) {
		const char* why = dlerror();
		*error = why != nullptr ? why : "libSDL2-2.0.so.0 cannot be loaded";
		return false;
	}
#define LUMO_SDL_FIND(name)                                                                        \
	name = reinterpret_cast<decltype(name)>(dlsym(library, #name));                                \
	if (name == nullptr) {                                                                         \
		*error = "libSDL2-2.0.so.0 has no " #name;                                                 \
		return false;                                                                              \
	}
	// The first missing symbol returns from Load: pointers before it are already set, those after
	// it are untouched.
	LUMO_SDL_FUNCTIONS(LUMO_SDL_FIND)
#undef LUMO_SDL_FIND
	return true;
}

} // namespace lumo::sdl
