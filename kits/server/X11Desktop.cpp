#include "X11Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <vector>

namespace lumo {

namespace {

// Reads up to `count` 32-bit items of a property, as Xlib hands them (in
// longs); empty when the property is missing or of another type.
std::vector<unsigned long> ReadProperty(
	Display* display, Window window, const char* name, Atom type, long count)
{
	std::vector<unsigned long> values;
	Atom actualType = None;
	int format = 0;
	unsigned long items = 0;
	unsigned long after = 0;
	unsigned char* data = nullptr;
	Atom property = XInternAtom(display, name, False);
	if (XGetWindowProperty(display, window, property, 0, count, False, type, &actualType,
			&format, &items, &after, &data)
		!= Success)
		return values;
	if (actualType == type && format == 32 && data != nullptr) {
		auto* longs = reinterpret_cast<unsigned long*>(data);
		values.assign(longs, longs + items);
	}
	if (data != nullptr)
		XFree(data);
	return values;
}

int sLastError = 0;

int NoteError(Display*, XErrorEvent* event)
{
	sLastError = event->error_code;
	return 0;
}

}

X11Desktop::X11Desktop(Display* display, unsigned long window)
	: fDisplay(display), fWindow(window)
{
}

bool X11Desktop::WindowManagerSupports(const char* atom) const
{
	if (fDisplay == nullptr)
		return false;
	Display* display = fDisplay;
	Window root = DefaultRootWindow(display);
	std::vector<unsigned long> check
		= ReadProperty(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
	if (check.empty())
		return false;
	// A window manager that has gone leaves its check window id behind:
	// the window must exist and name itself.
	XSync(display, False);
	sLastError = 0;
	auto previous = XSetErrorHandler(NoteError);
	std::vector<unsigned long> self
		= ReadProperty(display, Window(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
	XSync(display, False);
	XSetErrorHandler(previous);
	if (sLastError != 0 || self.empty() || self[0] != check[0])
		return false;
	Atom wanted = XInternAtom(display, atom, False);
	for (unsigned long supported : ReadProperty(display, root, "_NET_SUPPORTED", XA_ATOM, 4096)) {
		if (Atom(supported) == wanted)
			return true;
	}
	return false;
}

FrameExtents X11Desktop::Extents() const
{
	FrameExtents extents;
	if (fDisplay == nullptr)
		return extents;
	std::vector<unsigned long> values
		= ReadProperty(fDisplay, fWindow, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
	if (values.size() == 4) {
		extents.published = true;
		extents.left = int(values[0]);
		extents.right = int(values[1]);
		extents.top = int(values[2]);
		extents.bottom = int(values[3]);
	}
	return extents;
}

void X11Desktop::RequestExtents() const
{
	if (!WindowManagerSupports("_NET_REQUEST_FRAME_EXTENTS"))
		return;
	Display* display = fDisplay;
	Window root = DefaultRootWindow(display);
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = fWindow;
	event.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
	event.xclient.format = 32;
	XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
	XFlush(display);
	// The answer is a property the window manager sets when it gets to it,
	// mostly within a millisecond or two: looked for every millisecond, it
	// holds the window back no longer than it takes. A window manager that
	// never answers costs a tenth of a second once.
	for (int i = 0; i < 100; i++) {
		if (!ReadProperty(display, fWindow, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4).empty())
			return;
		usleep(1000);
	}
}

void X11Desktop::MoveContentTo(int x, int y) const
{
	if (fDisplay == nullptr)
		return;
	FrameExtents extents = Extents();
	XMoveWindow(fDisplay, fWindow, x - extents.left, y - extents.top);
	XFlush(fDisplay);
}

bool X11Desktop::GetContent(int* x, int* y, int* width, int* height) const
{
	if (fDisplay == nullptr)
		return false;
	Display* display = fDisplay;
	XWindowAttributes attributes;
	if (XGetWindowAttributes(display, fWindow, &attributes) == 0)
		return false;
	Window child = None;
	if (!XTranslateCoordinates(display, fWindow, DefaultRootWindow(display), 0, 0, x, y, &child))
		return false;
	*width = attributes.width;
	*height = attributes.height;
	return true;
}

void X11Desktop::AskFullScreen() const
{
	if (fDisplay == nullptr)
		return;
	Display* display = fDisplay;
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = fWindow;
	event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
	event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
	event.xclient.data.l[3] = 1;  // a normal application
	XSendEvent(display, DefaultRootWindow(display), False,
		SubstructureRedirectMask | SubstructureNotifyMask, &event);
	XFlush(display);
}

}
