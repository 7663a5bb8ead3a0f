#ifndef LUMO_X11_DESKTOP_H
#define LUMO_X11_DESKTOP_H

// Kit-internal: an X11 window's place on the desktop: the frame its window
// manager draws around it, and what that window manager can do. Both
// backends use it on X11, on their server thread only: it speaks on the
// server's own connection to the X server (SDL's, or the x11 backend's).
//
// Window managers place a window's frame, not its content, where the
// program asks (the gravity every program gets by default), so the frame
// extents that the window manager publishes (_NET_FRAME_EXTENTS) are what
// turns a content position into a request.

typedef struct _XDisplay Display;

namespace lumo {

struct FrameExtents {
	bool published = false;  // the window manager said, rather than none
	int left = 0;
	int right = 0;
	int top = 0;
	int bottom = 0;

	bool IsEmpty() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
};

class X11Desktop {
public:
	// Not X11 (IsX11() false) for a null display.
	X11Desktop(Display* display, unsigned long window);

	bool IsX11() const { return fDisplay != nullptr; }
	// True when a window manager runs that announces the EWMH feature
	// named by `atom` (for example "_NET_WM_STATE_FULLSCREEN").
	bool WindowManagerSupports(const char* atom) const;
	// The frame around the window, all zero when it has none (yet).
	FrameExtents Extents() const;
	// Asks the window manager, before the window is first shown, to
	// publish the frame it will give it, and waits a little for it.
	void RequestExtents() const;
	// Moves the window so that its content's top left corner lands at
	// (x, y) of the screen.
	void MoveContentTo(int x, int y) const;
	// Where the content is on the screen now, as the X server has it (a
	// toolkit's own idea runs ahead of the window manager).
	bool GetContent(int* x, int* y, int* width, int* height) const;
	// Asks the window manager again for its full screen (a no-op for a
	// window that has it).
	void AskFullScreen() const;

private:
	Display* fDisplay = nullptr;
	unsigned long fWindow = 0;
};

}

#endif
