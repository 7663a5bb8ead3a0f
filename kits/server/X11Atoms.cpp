/*
 * Interns the names in one batch instead of a round trip for each, then hands the atoms out by
 * position. The same list macro builds the names and stores the results, which keeps both in step.
 */
#include "X11Atoms.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "X11MonitorProfiles.h"

namespace lumo {

bool X11Atoms::Intern(Display* display)
{
	std::vector<std::string> names = {
#define LUMO_X11_ATOM_NAME(name) #name,
		LUMO_X11_ATOMS(LUMO_X11_ATOM_NAME)
#undef LUMO_X11_ATOM_NAME
		"text/uri-list"};
	// The monitors' profiles after the first: X11MonitorProfiles finds
	// them among Xlib's atoms then.
	for (int32 i = 1; i < X11MonitorProfiles::kMonitors; i++)
		names.push_back("_ICC_PROFILE_" + std::to_string(i));
	// These point into the strings, so names must not change until the call is done.
	std::vector<char*> pointers;
	for (std::string& name : names)
		pointers.push_back(name.data());
	std::vector<Atom> atoms(names.size(), None);
	if (XInternAtoms(display, pointers.data(), int(pointers.size()), False, atoms.data()) == 0)
		return false;
	size_t next = 0;
#define LUMO_X11_ATOM_STORE(name) name = atoms[next++];
	LUMO_X11_ATOMS(LUMO_X11_ATOM_STORE)
#undef LUMO_X11_ATOM_STORE
	uriList = atoms[next];
	return true;
}

}
