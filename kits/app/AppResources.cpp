#include <Application.h>
#include <Resources.h>

// The linker defines these around the section that resources/resources.cmake
// adds to an executable; in one without resources they stay null.
extern "C" const char __start_lumo_rsrc[] __attribute__((weak));
extern "C" const char __stop_lumo_rsrc[] __attribute__((weak));

BResources* BApplication::AppResources()
{
	static BResources* resources = []() -> BResources* {
		const char* start = __start_lumo_rsrc;
		const char* stop = __stop_lumo_rsrc;
		if (start == nullptr || stop <= start)
			return nullptr;
		auto* set = new BResources;
		if (set->SetTo(start, size_t(stop - start)) != B_OK) {
			delete set;
			return nullptr;
		}
		return set;
	}();
	return resources;
}
