#include <cstdint>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

#include <Application.h>
#include <DecodeCache.h>
#include <FileDecoder.h>

#include "BTSImagingApp.h"
#include "CacheSizeOption.h"
#include "LumoVersion.h"

namespace {

const char kUsage[]
	= "Usage: lumoview [--version] [--help] [--cache-size=MB] [--no-sandbox] [--] [FILE...]\n"
	  "Shows the images FILE... and steps through the files of their folder.\n"
	  "\n"
	  "--cache-size=MB  memory for the pictures decoded ahead of the one shown\n"
	  "  (default: the smaller of 1024 and a quarter of the memory available);\n"
	  "  0 decodes nothing ahead.\n"
	  "--no-sandbox  decode in the viewer's own process, for debugging (by\n"
	  "  default each picture is decoded in a locked-down decoder process).\n"
	  "\n"
	  "Keys: space next image, Backspace previous, r random, - remove from the\n"
	  "  sequence (the file stays), t start or stop the slide show, e slide-show\n"
	  "  settings, l scale to fit, a keep the aspect, f full screen, i no\n"
	  "  interface, Escape back from both, arrows scroll, q or x quit.\n"
	  "Menus: Ctrl+O open, Ctrl+S save as, Ctrl+Q quit, Ctrl+F full screen,\n"
	  "  Ctrl+I no interface, Ctrl+T slide show, Ctrl+E settings, Ctrl+- remove,\n"
	  "  Ctrl+L scale to fit, Ctrl+A keep the aspect.\n";

// "--version" and "--help" answer and end the program; "--no-sandbox"
// decodes in process; "--" ends the options; every other argument names a
// file.
bool take_options(int argc, char** argv, std::vector<char*>* files, uint64* cacheBytes,
	int* status)
{
	files->push_back(argv[0]);
	bool options = true;
	for (int i = 1; i < argc; i++) {
		if (options && strcmp(argv[i], "--") == 0) {
			options = false;
		} else if (options && strcmp(argv[i], "--version") == 0) {
			printf("Lumo View %s\n", LUMO_VERSION);
			*status = 0;
			return false;
		} else if (options && strcmp(argv[i], "--no-sandbox") == 0) {
			FileDecoder::SetSandboxed(false);
		} else if (options && (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0)) {
			fputs(kUsage, stdout);
			*status = 0;
			return false;
		} else if (bool valid; options && CacheSizeOption::Parse(argv[i], cacheBytes, &valid)) {
			if (!valid) {
				fprintf(stderr, "lumoview: %s: the cache size is a whole number of MB\n", argv[i]);
				*status = 2;
				return false;
			}
		} else {
			files->push_back(argv[i]);
		}
	}
	files->push_back(nullptr);
	return true;
}

}  // namespace

int main(int argc, char** argv)
{
	// A viewer's threads (windows, the display, decoding ahead, the drawing
	// workers) seldom allocate at the same moment, and their pixels are
	// mapped apart from the heap: two heaps serve them, where the default
	// gives each thread that allocates one of its own, up to eight a core.
	mallopt(M_ARENA_MAX, 2);
	std::vector<char*> files;
	// Read from the system only when no size is given.
	uint64 cacheBytes = UINT64_MAX;
	int status = 0;
	if (!take_options(argc, argv, &files, &cacheBytes, &status))
		return status;
	if (cacheBytes == UINT64_MAX)
		cacheBytes = DecodeCache::DefaultBudget();
	FileDecoder::StartDecoders();

	// The named files start decoding now, while the display and the window
	// come up; the application asks for them from the last to the first.
	DecodeCache::Default().SetBudget(cacheBytes);
	std::vector<std::string> named;
	for (size_t i = files.size() - 2; i >= 1; i--)
		named.push_back(files[i]);
	DecodeCache::Default().HintAtLaunch(named);
	BApplication::SetCommandLine(int(files.size()) - 1, files.data());

	BTSImagingApp* app = new BTSImagingApp();
	app->Run();
	delete app;
	DecodeCache::Default().Stop();
	return 0;
}
