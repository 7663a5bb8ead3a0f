#ifndef LUMO_SDL_LIBRARY_H
#define LUMO_SDL_LIBRARY_H

// Kit-internal: SDL, loaded by the display server's thread when it starts
// rather than with the kits' library. SDL brings some forty libraries of
// its own (sound, Wayland, D-Bus, input methods); linked, every program of
// the kits and every decoder process would map and bind them all before
// its first line ran, though only the display server's thread ever calls
// SDL. Loaded here, they come on that thread while the program reads its
// files and starts its decoders.
//
// The server's sources include this header in place of <SDL.h>: from here
// on each SDL function they name is a pointer that Load fills in. Nothing
// may call SDL before Load has returned true (only the server's thread
// does, after it; the others wait for the server to be up, which orders
// their calls after the pointers were set).

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

#define LUMO_SDL_FUNCTIONS(X)                                                                      \
	X(SDL_CaptureMouse)                                                                            \
	X(SDL_ConvertPixels)                                                                           \
	X(SDL_CreateWindow)                                                                            \
	X(SDL_DestroyWindow)                                                                           \
	X(SDL_EventState)                                                                              \
	X(SDL_GetCurrentVideoDriver)                                                                   \
	X(SDL_GetDisplayBounds)                                                                        \
	X(SDL_GetError)                                                                                \
	X(SDL_GetGlobalMouseState)                                                                     \
	X(SDL_GetKeyboardFocus)                                                                        \
	X(SDL_GetModState)                                                                             \
	X(SDL_GetMouseState)                                                                           \
	X(SDL_GetNumVideoDisplays)                                                                     \
	X(SDL_GetWindowDisplayIndex)                                                                   \
	X(SDL_GetWindowFlags)                                                                          \
	X(SDL_GetWindowID)                                                                             \
	X(SDL_GetWindowPosition)                                                                       \
	X(SDL_GetWindowSize)                                                                           \
	X(SDL_GetWindowSurface)                                                                        \
	X(SDL_GetWindowWMInfo)                                                                         \
	X(SDL_HideWindow)                                                                              \
	X(SDL_Init)                                                                                    \
	X(SDL_LockSurface)                                                                             \
	X(SDL_PollEvent)                                                                               \
	X(SDL_PushEvent)                                                                               \
	X(SDL_RaiseWindow)                                                                             \
	X(SDL_RegisterEvents)                                                                          \
	X(SDL_SetHint)                                                                                 \
	X(SDL_SetWindowAlwaysOnTop)                                                                    \
	X(SDL_SetWindowBordered)                                                                       \
	X(SDL_SetWindowFullscreen)                                                                     \
	X(SDL_SetWindowInputFocus)                                                                     \
	X(SDL_SetWindowMaximumSize)                                                                    \
	X(SDL_SetWindowMinimumSize)                                                                    \
	X(SDL_SetWindowModalFor)                                                                       \
	X(SDL_SetWindowPosition)                                                                       \
	X(SDL_SetWindowResizable)                                                                      \
	X(SDL_SetWindowSize)                                                                           \
	X(SDL_SetWindowTitle)                                                                          \
	X(SDL_ShowWindow)                                                                              \
	X(SDL_StartTextInput)                                                                          \
	X(SDL_UnlockSurface)                                                                           \
	X(SDL_UpdateWindowSurfaceRects)                                                                \
	X(SDL_WaitEventTimeout)                                                                        \
	X(SDL_free)

namespace lumo::sdl {

#define LUMO_SDL_DECLARE(name) extern decltype(&::name) name;
LUMO_SDL_FUNCTIONS(LUMO_SDL_DECLARE)
#undef LUMO_SDL_DECLARE

// Loads the SDL library and finds every function above in it; false, with
// why in *error, when it cannot. Called once, by the server's thread.
bool Load(std::string* error);

} // namespace lumo::sdl

#ifndef LUMO_SDL_LIBRARY_ITSELF
#define SDL_CaptureMouse lumo::sdl::SDL_CaptureMouse
#define SDL_ConvertPixels lumo::sdl::SDL_ConvertPixels
#define SDL_CreateWindow lumo::sdl::SDL_CreateWindow
#define SDL_DestroyWindow lumo::sdl::SDL_DestroyWindow
#define SDL_EventState lumo::sdl::SDL_EventState
#define SDL_GetCurrentVideoDriver lumo::sdl::SDL_GetCurrentVideoDriver
#define SDL_GetDisplayBounds lumo::sdl::SDL_GetDisplayBounds
#define SDL_GetError lumo::sdl::SDL_GetError
#define SDL_GetGlobalMouseState lumo::sdl::SDL_GetGlobalMouseState
#define SDL_GetKeyboardFocus lumo::sdl::SDL_GetKeyboardFocus
#define SDL_GetModState lumo::sdl::SDL_GetModState
#define SDL_GetMouseState lumo::sdl::SDL_GetMouseState
#define SDL_GetNumVideoDisplays lumo::sdl::SDL_GetNumVideoDisplays
#define SDL_GetWindowDisplayIndex lumo::sdl::SDL_GetWindowDisplayIndex
#define SDL_GetWindowFlags lumo::sdl::SDL_GetWindowFlags
#define SDL_GetWindowID lumo::sdl::SDL_GetWindowID
#define SDL_GetWindowPosition lumo::sdl::SDL_GetWindowPosition
#define SDL_GetWindowSize lumo::sdl::SDL_GetWindowSize
#define SDL_GetWindowSurface lumo::sdl::SDL_GetWindowSurface
#define SDL_GetWindowWMInfo lumo::sdl::SDL_GetWindowWMInfo
#define SDL_HideWindow lumo::sdl::SDL_HideWindow
#define SDL_Init lumo::sdl::SDL_Init
#define SDL_LockSurface lumo::sdl::SDL_LockSurface
#define SDL_PollEvent lumo::sdl::SDL_PollEvent
#define SDL_PushEvent lumo::sdl::SDL_PushEvent
#define SDL_RaiseWindow lumo::sdl::SDL_RaiseWindow
#define SDL_RegisterEvents lumo::sdl::SDL_RegisterEvents
#define SDL_SetHint lumo::sdl::SDL_SetHint
#define SDL_SetWindowAlwaysOnTop lumo::sdl::SDL_SetWindowAlwaysOnTop
#define SDL_SetWindowBordered lumo::sdl::SDL_SetWindowBordered
#define SDL_SetWindowFullscreen lumo::sdl::SDL_SetWindowFullscreen
#define SDL_SetWindowInputFocus lumo::sdl::SDL_SetWindowInputFocus
#define SDL_SetWindowMaximumSize lumo::sdl::SDL_SetWindowMaximumSize
#define SDL_SetWindowMinimumSize lumo::sdl::SDL_SetWindowMinimumSize
#define SDL_SetWindowModalFor lumo::sdl::SDL_SetWindowModalFor
#define SDL_SetWindowPosition lumo::sdl::SDL_SetWindowPosition
#define SDL_SetWindowResizable lumo::sdl::SDL_SetWindowResizable
#define SDL_SetWindowSize lumo::sdl::SDL_SetWindowSize
#define SDL_SetWindowTitle lumo::sdl::SDL_SetWindowTitle
#define SDL_ShowWindow lumo::sdl::SDL_ShowWindow
#define SDL_StartTextInput lumo::sdl::SDL_StartTextInput
#define SDL_UnlockSurface lumo::sdl::SDL_UnlockSurface
#define SDL_UpdateWindowSurfaceRects lumo::sdl::SDL_UpdateWindowSurfaceRects
#define SDL_WaitEventTimeout lumo::sdl::SDL_WaitEventTimeout
#define SDL_free lumo::sdl::SDL_free
#endif

#endif
