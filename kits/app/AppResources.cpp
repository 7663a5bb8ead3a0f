#include <Application.h>
#include <Resources.h>

// The linker defines these around the section that resources/resources.cmake
// adds to an executable; in one without resources they stay null.
extern "C" const char __start_lumo_rsrc[] __attribute__((weak));
extern "C" const char __stop_lumo_rsrc[] __attribute__((weak));

BResources* BApplication::AppResources()
{
	static BResources* resources = []() -> BResources* {
		if (__start_lumo_rsrc == nullptr || __stop_lumo_rsrc <= __start_lumo_rsrc)
			return nullptr;
		auto* set = new BResources;
		if (set->SetTo(__start_lumo_rsrc, size_t(__stop_lumo_rsrc - __start_lumo_rsrc)) != B_OK) {
			delete set;
			return nullptr;
		}
		return set;
	}();
	return resources;
}
