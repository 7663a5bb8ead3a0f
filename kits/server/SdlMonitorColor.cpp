// The monitors' colour profiles in the SDL backend, on the server thread.
//
// Every window of the application goes through the profile of the monitor
// it is on, menus and alerts as much as the picture: the main window's own
// menu bar, scroll bars and status line are part of its pixels, and a menu
// dropped from that bar, or an alert over the picture, shown in other greys
// and colours than the window it belongs to would look broken.
//
// A desktop announces a new profile by setting the root window's property,
// which the X server reports to the clients that listen; SDL hands such
// events on only as SDL_SYSWMEVENTs, so those are enabled once a window
// on X11 exists. Nothing is polled: an idle window costs nothing.

#include "SdlBackend.h"

#include "SdlLibrary.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <Errors.h>

#include "MonitorTransform.h"
#include "X11MonitorProfiles.h"

namespace lumo {

void SdlBackend::WatchMonitorProfiles(SDL_Window* window)
{
	if (fMonitorProfilesLooked)
		return;
	fMonitorProfilesLooked = true;
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	Display* display = nullptr;
	if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
		display = info.info.x11.display;
	auto profiles = std::make_unique<X11MonitorProfiles>(display);
	// Wayland has no such convention: the pixels go as they are.
	if (!profiles->IsX11())
		return;
	SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
	profiles->Watch();
	fMonitorProfiles = std::move(profiles);
}

void SdlBackend::HandleSystemEvent(const SDL_Event& event)
{
	if (fMonitorProfiles == nullptr || event.syswm.msg == nullptr
		|| event.syswm.msg->subsystem != SDL_SYSWM_X11)
		return;
	int32 monitor = fMonitorProfiles->ChangedMonitor(event.syswm.msg->msg.x11.event);
	// A monitor no window has been on yet is read when one gets there.
	if (monitor < 0 || !fMonitorProfiles->Refresh(monitor))
		return;
	std::lock_guard<std::mutex> lock(fStagingLock);
	for (auto& [id, native] : fNative)
		UploadForMonitor(id, native);
}

void SdlBackend::UploadForMonitor(int32 id, Native& native)
{
	// A hidden window is shown anew in full, through whatever holds then.
	if (!(SDL_GetWindowFlags(native.window) & SDL_WINDOW_SHOWN) ||
	    MonitorTransformFor(native) == native.monitor)
		return;
	auto staging = fStaging.find(id);
	if (staging != fStaging.end())
		Upload(id, native, staging->second, true);
}

std::shared_ptr<const MonitorTransform> SdlBackend::MonitorTransformFor(const Native& native)
{
	if (fMonitorProfiles == nullptr)
		return nullptr;
	int32 monitor = std::max(0, SDL_GetWindowDisplayIndex(native.window));
	return fMonitorProfiles->Transform(monitor);
}

} // namespace lumo
