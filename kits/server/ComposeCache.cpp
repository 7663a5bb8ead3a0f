// Opening the display's input method makes Xlib read the locale's Compose
// table: half a megabyte of text for a UTF-8 locale, 10 to 17 ms of the
// launch, every launch, on the path to the first picture. Xlib keeps the
// table it compiled in a cache folder and maps it on later launches in a
// fraction of a millisecond, but only where that folder exists, and it
// does not make one: by default ~/.compose-cache, which few users have.
// Where the user has neither that folder nor a cache of their own
// (XCOMPOSECACHE), the kits give Xlib one under the user's cache folder.
// Xlib checks a cached table against the Compose file it came from, and
// never uses a cache for root or a set-id program.

#include "ComposeCache.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {

namespace {

bool IsFolder(const std::string& path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string ComposeCache::FolderFor(const Environment& environment)
{
	// Only a program that shows windows on X opens an input method; the
	// decoders and headless runs have no display.
	if (environment.display == nullptr || environment.display[0] == '\0')
		return "";
	if (environment.ownCache != nullptr || environment.privileged)
		return "";
	if (environment.home == nullptr || environment.home[0] != '/')
		return "";
	std::string home = environment.home;
	if (IsFolder(home + "/.compose-cache"))
		return "";
	const char* cacheHome = environment.cacheHome;
	std::string folder = cacheHome != nullptr && cacheHome[0] == '/' ? std::string(cacheHome)
																	  : home + "/.cache";
	return folder + "/lumoview/compose";
}

bool ComposeCache::Make(const std::string& folder)
{
	for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
		std::string part = folder.substr(0, slash);
		if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
			return false;
		if (slash == std::string::npos)
			break;
	}
	return IsFolder(folder);
}

namespace {

// Runs as the kits are loaded, before any thread can read the environment.
struct GiveXlibAComposeCache {
	GiveXlibAComposeCache()
	{
		ComposeCache::Environment environment;
		environment.display = std::getenv("DISPLAY");
		environment.ownCache = std::getenv("XCOMPOSECACHE");
		environment.home = std::getenv("HOME");
		environment.cacheHome = std::getenv("XDG_CACHE_HOME");
		environment.privileged = getuid() == 0 || getuid() != geteuid() || getgid() != getegid();
		std::string folder = ComposeCache::FolderFor(environment);
		if (!folder.empty() && ComposeCache::Make(folder))
			setenv("XCOMPOSECACHE", folder.c_str(), 0);
	}
};

const GiveXlibAComposeCache giveXlibAComposeCache;

}  // namespace

}  // namespace lumo
