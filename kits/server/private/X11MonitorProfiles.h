#ifndef LUMO_X11_MONITOR_PROFILES_H
#define LUMO_X11_MONITOR_PROFILES_H

// Kit-internal: the monitors' colour profiles a colour-managed X desktop
// advertises, by the X convention for ICC profiles: the profile of the
// first monitor in the root window's _ICC_PROFILE property, that of monitor
// n in _ICC_PROFILE_n (8-bit items, the profile's bytes). Both backends use
// it on X11, on their server thread only: it speaks on the server's own
// connection to the X server.

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include <SupportDefs.h>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace lumo {

class MonitorTransform;

class X11MonitorProfiles {
public:
	// Not X11 (IsX11() false) for a null display.
	explicit X11MonitorProfiles(Display* display);

	bool IsX11() const { return fDisplay != nullptr; }
	// Has the X server report changes of the root window's properties
	// (SDL hands them on as SDL_SYSWMEVENTs once those are enabled).
	void Watch();
	// The profile of monitor `monitor` (SDL's display index). B_OK with no
	// bytes when the desktop advertises none; B_BAD_DATA for a property
	// that cannot hold one (items of another size, or far too long).
	status_t Read(int32 monitor, std::vector<uint8>* bytes) const;
	// The monitor whose profile the X event says was set or removed, or
	// -1 for any other event.
	int32 ChangedMonitor(const XEvent& event) const;

	// What the pixels of a window on monitor `monitor` go through: null for
	// none. Read on first use and kept; a profile that cannot be used is
	// told once on standard error and leaves the colours unconverted.
	std::shared_ptr<const MonitorTransform> Transform(int32 monitor);
	// Reads the monitor's profile again when it has been asked for before;
	// false for a monitor no window has been on yet.
	bool Refresh(int32 monitor);
	// Forgets every monitor's transform (the monitors were numbered anew).
	void ForgetTransforms() { fTransforms.clear(); }

	// The most monitors whose profiles are followed.
	static constexpr int32 kMonitors = 16;

private:
	Display* fDisplay = nullptr;
	unsigned long fRoot = 0;
	unsigned long fAtoms[kMonitors] = {};
	std::map<int32, std::shared_ptr<const MonitorTransform>> fTransforms;
	bool fToldUnusable = false;

	void ReadTransform(int32 monitor);
};

} // namespace lumo

#endif
