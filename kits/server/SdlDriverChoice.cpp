#include "SdlDriverChoice.h"

#include "SdlLibrary.h"
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace lumo {

static bool IsSet(const char* name)
{
	const char* value = std::getenv(name);
	return value != nullptr && value[0] != '\0';
}

// Brings SDL's Wayland driver up in a child process and tells whether it
// came up; `why` says what went wrong otherwise.
static bool WaylandComesUp(std::string* why)
{
	int pipeEnds[2];
	if (pipe(pipeEnds) != 0)
		return true;
	pid_t child = fork();
	if (child < 0) {
		close(pipeEnds[0]);
		close(pipeEnds[1]);
		// Nothing to try it in: let SDL try it for real.
		return true;
	}
	if (child == 0) {
		close(pipeEnds[0]);
		// A crash here is expected news, not worth a core file.
		struct rlimit noCore = {0, 0};
		setrlimit(RLIMIT_CORE, &noCore);
		SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
		if (SDL_Init(SDL_INIT_VIDEO) == 0)
			_exit(0);
		const char* error = SDL_GetError();
		ssize_t written = write(pipeEnds[1], error, std::strlen(error));
		(void)written;
		_exit(2);
	}
	close(pipeEnds[1]);
	int status = 0;
	pid_t done = 0;
	// A compositor that never answers must not hold the program up for long.
	for (int i = 0; i < 1000 && done == 0; i++) {
		done = waitpid(child, &status, WNOHANG);
		if (done == 0)
			usleep(5000);
	}
	if (done == 0) {
		kill(child, SIGKILL);
		waitpid(child, &status, 0);
		close(pipeEnds[0]);
		*why = "the Wayland compositor did not answer";
		return false;
	}
	char error[256] = {};
	ssize_t length = read(pipeEnds[0], error, sizeof(error) - 1);
	close(pipeEnds[0]);
	if (done < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
		return true;
	if (WIFSIGNALED(status))
		*why = std::string("SDL's Wayland driver crashed (") + strsignal(WTERMSIG(status)) + ")";
	else
		*why = "SDL's Wayland driver failed: "
			+ (length > 0 ? std::string(error, size_t(length)) : std::string("no reason given"));
	return false;
}

SdlDriverChoice choose_sdl_driver()
{
	SdlDriverChoice choice;
	if (IsSet("SDL_VIDEODRIVER"))
		return choice;
	bool x11 = IsSet("DISPLAY");
	if (!IsSet("WAYLAND_DISPLAY")) {
		choice.driver = "x11";
		return choice;
	}
	std::string why;
	if (WaylandComesUp(&why)) {
		choice.driver = "wayland";
		return choice;
	}
	if (x11) {
		choice.driver = "x11";
		choice.note = why + "; using X11";
		return choice;
	}
	choice.error = "WAYLAND_DISPLAY=" + std::string(std::getenv("WAYLAND_DISPLAY")) + ": " + why;
	return choice;
}

}
