#include "X11MonitorProfiles.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

#include <Errors.h>

#include "MonitorTransform.h"

namespace lumo {

namespace {

// Calibrated monitors' profiles with large tables run to a few hundred
// kilobytes; anything near this is no profile.
const long kMaxProfileBytes = 16 << 20;

} // namespace

X11MonitorProfiles::X11MonitorProfiles(Display* display)
{
	if (display == nullptr)
		return;
	fDisplay = display;
	fRoot = DefaultRootWindow(display);
	std::string names[kMonitors];
	char* pointers[kMonitors];
	for (int32 i = 0; i < kMonitors; i++) {
		names[i] = i == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(i);
		pointers[i] = names[i].data();
	}
	// One round trip for all; made when missing, so that a profile set
	// later still has the atom the events name.
	Atom atoms[kMonitors];
	if (XInternAtoms(display, pointers, kMonitors, False, atoms) == 0) {
		fDisplay = nullptr;
		return;
	}
	for (int32 i = 0; i < kMonitors; i++)
		fAtoms[i] = atoms[i];
}

void X11MonitorProfiles::Watch()
{
	if (fDisplay == nullptr)
		return;
	Display* display = fDisplay;
	// What SDL itself may have asked of the root window stays asked.
	XWindowAttributes attributes;
	long mask = 0;
	if (XGetWindowAttributes(display, fRoot, &attributes) != 0)
		mask = attributes.your_event_mask;
	XSelectInput(display, fRoot, mask | PropertyChangeMask);
	XFlush(display);
}

status_t X11MonitorProfiles::Read(int32 monitor, std::vector<uint8>* bytes) const
{
	bytes->clear();
	if (fDisplay == nullptr || monitor < 0 || monitor >= kMonitors)
		return B_OK;
	Atom actualType = None;
	int format = 0;
	unsigned long items = 0;
	unsigned long after = 0;
	unsigned char* data = nullptr;
	// The length counts 32-bit units, whatever the items' size.
	if (XGetWindowProperty(fDisplay, fRoot, fAtoms[monitor], 0, kMaxProfileBytes / 4,
	                       False, AnyPropertyType, &actualType, &format, &items, &after,
	                       &data) != Success)
		return B_OK;
	status_t status = B_OK;
	if (actualType != None) {
		if (format != 8 || after != 0 || data == nullptr)
			status = B_BAD_DATA;
		else
			bytes->assign(data, data + items);
	}
	if (data != nullptr)
		XFree(data);
	return status;
}

int32 X11MonitorProfiles::ChangedMonitor(const XEvent& event) const
{
	if (fDisplay == nullptr)
		return -1;
	if (event.type != PropertyNotify || event.xproperty.window != fRoot)
		return -1;
	for (int32 i = 0; i < kMonitors; i++) {
		if (event.xproperty.atom == fAtoms[i])
			return i;
	}
	return -1;
}

std::shared_ptr<const MonitorTransform> X11MonitorProfiles::Transform(int32 monitor)
{
	auto it = fTransforms.find(monitor);
	if (it == fTransforms.end()) {
		ReadTransform(monitor);
		it = fTransforms.find(monitor);
	}
	return it->second;
}

bool X11MonitorProfiles::Refresh(int32 monitor)
{
	if (fTransforms.find(monitor) == fTransforms.end())
		return false;
	ReadTransform(monitor);
	return true;
}

void X11MonitorProfiles::ReadTransform(int32 monitor)
{
	std::vector<uint8> bytes;
	status_t status = Read(monitor, &bytes);
	std::shared_ptr<const MonitorTransform> transform;
	if (status == B_OK)
		transform = MonitorTransform::ForProfile(bytes.data(), bytes.size(), &status);
	if (status != B_OK && !fToldUnusable) {
		// Once: a desktop that sets a broken profile sets it again and again.
		fToldUnusable = true;
		std::string name =
			monitor == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(monitor);
		std::fprintf(stderr,
			"lumoview: the monitor's colour profile (%s) cannot be used; colours are shown "
			"unconverted\n",
			name.c_str());
	}
	fTransforms[monitor] = transform;
}

} // namespace lumo
