#ifndef LUMO_WINDOW_CLIENT_H
#define LUMO_WINDOW_CLIENT_H

// Kit-internal: a window as the display server knows it. The interface
// kit's windows implement it; the server holds nothing else of theirs, so
// the interface kit uses the server and never the other way round.
//
// The server calls it from its own thread (sdl) or from the thread that
// feeds it input (headless), with the server's lock held: an
// implementation only posts, it never waits and never calls the server.
// The window's pixels and damage travel the other way, as the window's own
// calls (DisplayServer::Present).

class BMessage;

namespace lumo {

class WindowClient {
public:
	virtual ~WindowClient() = default;

	// Native input and window events, as the messages the window
	// dispatches (B_KEY_DOWN, B_MOUSE_DOWN, B_WINDOW_RESIZED, ...). False
	// when the window no longer takes messages.
	virtual bool DeliverMessage(BMessage* message) = 0;
};

} // namespace lumo

#endif
