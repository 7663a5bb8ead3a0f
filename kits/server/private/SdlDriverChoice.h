#ifndef LUMO_SDL_DRIVER_CHOICE_H
#define LUMO_SDL_DRIVER_CHOICE_H

// Kit-internal: which of SDL's video drivers the server brings up, decided
// before SDL_Init. Wayland is taken natively when WAYLAND_DISPLAY is set,
// X11 otherwise. SDL's Wayland driver is first brought up in a child
// process, since under some compositors (one that offers no seat) it
// crashes inside SDL_Init: then X11 is taken when DISPLAY is set, and
// otherwise the choice fails with the reason. A driver the user names in
// SDL_VIDEODRIVER is left to SDL.

#include <string>

namespace lumo {

struct SdlDriverChoice {
	std::string driver;  // for SDL_HINT_VIDEODRIVER; empty: SDL's own choice
	std::string note;    // why Wayland was passed over for X11, or empty
	std::string error;   // why no driver can come up, or empty
};

SdlDriverChoice choose_sdl_driver();

}

#endif
