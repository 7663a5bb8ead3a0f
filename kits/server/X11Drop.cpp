// Files dropped on the X11 backend's windows by other programs, by the
// XDND protocol (version 5, the target's side): the source announces the
// drag (XdndEnter) with the kinds of data it has, tells where the pointer
// is (XdndPosition), which we answer (XdndStatus), and drops (XdndDrop);
// we then ask for the data as a list of URIs (XConvertSelection), which
// the X server brings as a property of our window, and say we are done
// (XdndFinished). Only file:// URIs name files here; the rest are left.

#include "X11Backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <AppDefs.h>
#include <Entry.h>
#include <Message.h>

#include "UriList.h"

namespace lumo {

namespace {

// Lists of files run to some kilobytes; a megabyte is far more than any.
const long kMaxUriListLongs = 256 * 1024;

}

void X11Backend::HandleDndMessage(XEvent& event)
{
	const XClientMessageEvent& message = event.xclient;
	if (message.format != 32)
		return;
	Atom type = message.message_type;
	unsigned long source = static_cast<unsigned long>(message.data.l[0]);
	if (type == fAtoms.XdndEnter) {
		if (IdForWindow(message.window) < 0)
			return;
		fDrag = Drag();
		fDrag.source = source;
		fDrag.target = message.window;
		fDrag.version = int32(static_cast<unsigned long>(message.data.l[1]) >> 24);
		std::vector<Atom> types;
		if (message.data.l[1] & 1) {
			// More than three kinds: the source lists them on its window.
			Atom actual = None;
			int format = 0;
			unsigned long count = 0;
			unsigned long after = 0;
			unsigned char* data = nullptr;
			if (XGetWindowProperty(fDisplay, source, fAtoms.XdndTypeList, 0, 1024, False, XA_ATOM,
					&actual, &format, &count, &after, &data)
					== Success
				&& data != nullptr && format == 32) {
				auto* atoms = reinterpret_cast<unsigned long*>(data);
				types.assign(atoms, atoms + count);
			}
			if (data != nullptr)
				XFree(data);
		} else {
			for (int i = 2; i <= 4; i++)
				types.push_back(Atom(message.data.l[i]));
		}
		for (Atom kind : types)
			fDrag.hasUriList = fDrag.hasUriList || kind == fAtoms.uriList;
		return;
	}
	if (source != fDrag.source || fDrag.source == 0 || message.window != fDrag.target)
		return;
	if (type == fAtoms.XdndPosition) {
		unsigned long at = static_cast<unsigned long>(message.data.l[2]);
		fDrag.x = int32(at >> 16);
		fDrag.y = int32(at & 0xffff);
		SendDndStatus(fDrag.hasUriList && !fDrag.dropping);
	} else if (type == fAtoms.XdndLeave) {
		fDrag = Drag();
	} else if (type == fAtoms.XdndDrop) {
		if (!fDrag.hasUriList || fDrag.dropping) {
			FinishDrop(false);
			return;
		}
		fDrag.dropping = true;
		fDrag.dropTime = static_cast<unsigned long>(message.data.l[2]);
		XConvertSelection(fDisplay, fAtoms.XdndSelection, fAtoms.uriList, fAtoms.LUMO_DROP,
			fDrag.target, fDrag.version >= 1 ? fDrag.dropTime : CurrentTime);
	}
}

void X11Backend::SendDndStatus(bool accept)
{
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = fDrag.source;
	event.xclient.message_type = fAtoms.XdndStatus;
	event.xclient.format = 32;
	event.xclient.data.l[0] = long(fDrag.target);
	// Accepted, and positions wanted everywhere (an empty rectangle).
	event.xclient.data.l[1] = accept ? 1 : 0;
	event.xclient.data.l[4] = accept ? long(fAtoms.XdndActionCopy) : long(None);
	XSendEvent(fDisplay, fDrag.source, False, NoEventMask, &event);
}

void X11Backend::FinishDrop(bool accepted)
{
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = fDrag.source;
	event.xclient.message_type = fAtoms.XdndFinished;
	event.xclient.format = 32;
	event.xclient.data.l[0] = long(fDrag.target);
	event.xclient.data.l[1] = accepted ? 1 : 0;
	event.xclient.data.l[2] = accepted ? long(fAtoms.XdndActionCopy) : long(None);
	XSendEvent(fDisplay, fDrag.source, False, NoEventMask, &event);
	fDrag = Drag();
}

void X11Backend::HandleSelection(XEvent& event)
{
	const XSelectionEvent& selection = event.xselection;
	if (!fDrag.dropping || selection.requestor != fDrag.target
		|| selection.selection != fAtoms.XdndSelection)
		return;
	std::string list;
	if (selection.property != None) {
		Atom actual = None;
		int format = 0;
		unsigned long count = 0;
		unsigned long after = 0;
		unsigned char* data = nullptr;
		if (XGetWindowProperty(fDisplay, fDrag.target, selection.property, 0, kMaxUriListLongs,
				True, AnyPropertyType, &actual, &format, &count, &after, &data)
				== Success
			&& data != nullptr && format == 8)
			list.assign(reinterpret_cast<char*>(data), count);
		if (data != nullptr)
			XFree(data);
	}
	int32 id = IdForWindow(fDrag.target);
	std::vector<std::string> paths = UriList::FilePaths(list);
	BMessage message(B_SIMPLE_DATA);
	for (const std::string& path : paths) {
		entry_ref ref;
		if (get_ref_for_path(path.c_str(), &ref) == B_OK)
			message.AddRef("refs", &ref);
	}
	bool accepted = id >= 0 && message.HasRef("refs");
	if (accepted) {
		int x = 0;
		int y = 0;
		Window child = None;
		XTranslateCoordinates(fDisplay, fRoot, fDrag.target, fDrag.x, fDrag.y, &x, &y, &child);
		message.AddPoint(kDropPointField, BPoint(x, y));
		message.SetDropped(BPoint(fDrag.x, fDrag.y));
		Deliver(id, &message, true);
	}
	FinishDrop(accepted);
}

}
