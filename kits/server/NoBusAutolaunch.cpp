// SDL asks for the desktop's session bus as it starts. Where there is none,
// libdbus "autolaunches" one: it forks the program, by then a large one
// with many threads, to run dbus-launch. Where that is missing the attempt
// costs the launch 5 to 10 ms; where it is installed it leaves behind a bus
// daemon of its own, on which no service of the desktop is. An address of
// no known kind tells libdbus at once that there is no bus.
//
// This runs as the kits are loaded, before any thread can read the
// environment.

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

struct NoBusAutolaunch {
	NoBusAutolaunch()
	{
		if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr)
			return;
		// libdbus finds a session bus at its standard place by itself.
		const char* runtime = std::getenv("XDG_RUNTIME_DIR");
		if (runtime != nullptr && runtime[0] != '\0') {
			std::string bus = std::string(runtime) + "/bus";
			struct stat info;
			if (stat(bus.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
				return;
		}
		setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
	}
};

const NoBusAutolaunch noBusAutolaunch;

} // namespace
