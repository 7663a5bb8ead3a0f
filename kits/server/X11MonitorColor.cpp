// The monitors' colour profiles in the X11 backend, on the server thread.
//
// Every window of the application goes through the profile of the monitor
// it is on, menus and alerts as much as the picture (see
// SdlMonitorColor.cpp for why). The conversion is done as a window
// presents, into the window's image; when the profile or the monitor
// changes, the window is asked to present all of its pixels again, since
// the image holds them converted and the window's buffer holds the
// originals.
//
// A desktop announces a new profile by setting the root window's property;
// the X server reports that to us as we listen to the root window's
// properties. Nothing is polled: an idle window costs nothing.

#include "X11Backend.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <string>

#include <Errors.h>
#include <Message.h>

#include "MonitorTransform.h"
#include "X11MonitorProfiles.h"

namespace lumo {

void X11Backend::WatchMonitorProfiles()
{
	fMonitorProfiles = std::make_unique<X11MonitorProfiles>(fDisplay);
	if (!fMonitorProfiles->IsX11()) {
		fMonitorProfiles.reset();
		return;
	}
	// The root window is ours to listen to: this connection asked nothing
	// else of it. A monitor set, plugged in or taken away comes as XRandR's
	// news, and as a new size of the root window where the screen grows or
	// shrinks with it.
	XSelectInput(fDisplay, fRoot, PropertyChangeMask | StructureNotifyMask);
	if (fRandrEvent >= 0)
		XRRSelectInput(fDisplay, fRoot,
			RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
}

void X11Backend::HandleMonitorsChanged()
{
	ReadMonitors();
	// The monitors may be numbered anew, and their profiles with them.
	if (fMonitorProfiles != nullptr)
		fMonitorProfiles->ForgetTransforms();
	for (auto& [id, native] : fNative)
		FollowMonitor(id, native);
}

void X11Backend::HandleRootProperty(XEvent& event)
{
	if (fMonitorProfiles == nullptr)
		return;
	int32 monitor = fMonitorProfiles->ChangedMonitor(event);
	// A monitor no window has been on yet is read when one gets there.
	if (monitor < 0 || !fMonitorProfiles->Refresh(monitor))
		return;
	for (auto& [id, native] : fNative)
		FollowMonitor(id, native);
}

void X11Backend::FollowMonitor(int32 id, Native& native)
{
	int32 monitor = MonitorAt(BPoint(native.frame.left + native.frame.Width() / 2,
		native.frame.top + native.frame.Height() / 2));
	native.monitor = monitor;
	std::shared_ptr<const MonitorTransform> transform =
		fMonitorProfiles != nullptr ? fMonitorProfiles->Transform(monitor) : nullptr;
	bool presentAgain = false;
	{
		std::lock_guard<std::mutex> lock(fImageLock);
		auto it = fSurfaces.find(id);
		if (it == fSurfaces.end() || it->second.transform == transform)
			return;
		it->second.transform = transform;
		it->second.redoAll = true;
		presentAgain = Shown(it->second) != nullptr;
	}
	// Outside the image lock: the window may present while we post.
	if (presentAgain) {
		BMessage message(kPresentAllMessage);
		Deliver(id, &message, false);
	}
}

}
