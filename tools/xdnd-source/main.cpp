// The source side of an XDND drag, for the real-window tests: drags a list
// of URIs from a window of its own onto the window WINDOW at the screen
// point (X, Y), hands the list over as text/uri-list when the target asks
// for it, and prints how the target answered:
//
//   status <accepted 0|1>     the target's answer to the position
//   finished <accepted 0|1>   the target's word that it is done
//
//   xdnd-source WINDOW X Y URI...
// It fails (status 1) when the target does not answer within five seconds.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

Display* sDisplay = nullptr;
Window sSource = None;
Window sTarget = None;

Atom AtomOf(const char* name)
{
	return XInternAtom(sDisplay, name, False);
}

void Send(const char* type, long l1, long l2, long l3, long l4)
{
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = sTarget;
	event.xclient.message_type = AtomOf(type);
	event.xclient.format = 32;
	event.xclient.data.l[0] = long(sSource);
	event.xclient.data.l[1] = l1;
	event.xclient.data.l[2] = l2;
	event.xclient.data.l[3] = l3;
	event.xclient.data.l[4] = l4;
	XSendEvent(sDisplay, sTarget, False, NoEventMask, &event);
	XFlush(sDisplay);
}

// The next event, or false after the deadline.
bool NextEvent(XEvent* event, std::chrono::steady_clock::time_point deadline)
{
	while (XPending(sDisplay) == 0) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now());
		if (left.count() <= 0)
			return false;
		pollfd fd = {ConnectionNumber(sDisplay), POLLIN, 0};
		poll(&fd, 1, int(left.count()));
	}
	XNextEvent(sDisplay, event);
	return true;
}

}

int main(int argc, char** argv)
{
	if (argc < 5) {
		std::fprintf(stderr, "usage: xdnd-source WINDOW X Y URI...\n");
		return 2;
	}
	sDisplay = XOpenDisplay(nullptr);
	if (sDisplay == nullptr) {
		std::fprintf(stderr, "xdnd-source: no display\n");
		return 1;
	}
	sTarget = Window(std::strtoul(argv[1], nullptr, 0));
	long x = std::strtol(argv[2], nullptr, 10);
	long y = std::strtol(argv[3], nullptr, 10);
	std::string list;
	for (int i = 4; i < argc; i++)
		list += std::string(argv[i]) + "\r\n";
	sSource = XCreateSimpleWindow(sDisplay, DefaultRootWindow(sDisplay), 0, 0, 1, 1, 0, 0, 0);
	Atom uriList = AtomOf("text/uri-list");
	Atom selection = AtomOf("XdndSelection");
	XSetSelectionOwner(sDisplay, selection, sSource, CurrentTime);
	Send("XdndEnter", 5L << 24, long(uriList), 0, 0);
	Send("XdndPosition", 0, (x << 16) | y, CurrentTime, long(AtomOf("XdndActionCopy")));
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	bool dropped = false;
	XEvent event;
	while (NextEvent(&event, deadline)) {
		if (event.type == SelectionRequest) {
			const XSelectionRequestEvent& request = event.xselectionrequest;
			XEvent reply = {};
			reply.xselection.type = SelectionNotify;
			reply.xselection.requestor = request.requestor;
			reply.xselection.selection = request.selection;
			reply.xselection.target = request.target;
			reply.xselection.time = request.time;
			reply.xselection.property = None;
			if (request.target == uriList) {
				XChangeProperty(sDisplay, request.requestor, request.property, uriList, 8,
					PropModeReplace, reinterpret_cast<const unsigned char*>(list.data()),
					int(list.size()));
				reply.xselection.property = request.property;
			}
			XSendEvent(sDisplay, request.requestor, False, NoEventMask, &reply);
			XFlush(sDisplay);
			continue;
		}
		if (event.type != ClientMessage)
			continue;
		const XClientMessageEvent& message = event.xclient;
		if (message.message_type == AtomOf("XdndStatus") && !dropped) {
			std::printf("status %ld\n", message.data.l[1] & 1);
			std::fflush(stdout);
			dropped = true;
			Send("XdndDrop", 0, CurrentTime, 0, 0);
		} else if (message.message_type == AtomOf("XdndFinished")) {
			std::printf("finished %ld\n", message.data.l[1] & 1);
			return 0;
		}
	}
	std::fprintf(stderr, "xdnd-source: the target did not answer\n");
	return 1;
}
