/*
 * Keeps the names of the X atoms in one macro list and builds from it a struct with one field for
 * each name. The list takes another macro as its argument and applies it to each entry, so
 * whatever is generated from it has the same names in the same order. The fields start at 0, and
 * Intern, given an open display, is what gives them their values. Adding a name to the list adds
 * its field as well.
 */
#ifndef LUMO_X11_ATOMS_H
#define LUMO_X11_ATOMS_H

// Kit-internal: the X atoms the X11 backend names, interned in one request
// when it starts (one round trip for all, where one each would cost a
// round trip each). Xlib keeps them, so a later XInternAtom of any of these
// names (X11Desktop, X11MonitorProfiles) is answered without asking.

typedef struct _XDisplay Display;

namespace lumo {

// Each entry becomes a field name, so it must be a valid C identifier. Each line but the last has
// to end in its backslash, or the list stops there.
#define LUMO_X11_ATOMS(X)                                                                          \
	X(WM_PROTOCOLS)                                                                                \
	X(WM_DELETE_WINDOW)                                                                            \
	X(WM_CLIENT_MACHINE)                                                                           \
	X(UTF8_STRING)                                                                                 \
	X(_NET_WM_NAME)                                                                                \
	X(_NET_WM_PID)                                                                                 \
	X(_NET_WM_PING)                                                                                \
	X(_NET_WM_STATE)                                                                               \
	X(_NET_WM_STATE_ABOVE)                                                                         \
	X(_NET_WM_STATE_FULLSCREEN)                                                                    \
	X(_NET_WM_STATE_SKIP_TASKBAR)                                                                  \
	X(_NET_WM_STATE_SKIP_PAGER)                                                                    \
	X(_NET_WM_WINDOW_TYPE)                                                                         \
	X(_NET_WM_WINDOW_TYPE_NORMAL)                                                                  \
	X(_NET_WM_WINDOW_TYPE_POPUP_MENU)                                                              \
	X(_NET_ACTIVE_WINDOW)                                                                          \
	X(_NET_FRAME_EXTENTS)                                                                          \
	X(_NET_REQUEST_FRAME_EXTENTS)                                                                  \
	X(_NET_SUPPORTED)                                                                              \
	X(_NET_SUPPORTING_WM_CHECK)                                                                    \
	X(_MOTIF_WM_HINTS)                                                                             \
	X(XdndAware)                                                                                   \
	X(XdndEnter)                                                                                   \
	X(XdndPosition)                                                                                \
	X(XdndStatus)                                                                                  \
	X(XdndLeave)                                                                                   \
	X(XdndDrop)                                                                                    \
	X(XdndFinished)                                                                                \
	X(XdndSelection)                                                                               \
	X(XdndTypeList)                                                                                \
	X(XdndActionCopy)                                                                              \
	X(LUMO_DROP)                                                                                   \
	X(_ICC_PROFILE)

// The numbers are handed out by the X server, so they mean something only to the server of the
// display they were interned on. Until then the fields are 0, which is None to Xlib and no atom.
// Atom is an unsigned long there, so no Xlib header is needed here.
struct X11Atoms {
// Turns X(WM_PROTOCOLS) into "unsigned long WM_PROTOCOLS = 0;". It is undefined right after its
// use, so files that include this one do not see it.
#define LUMO_X11_ATOM_FIELD(name) unsigned long name = 0;
	// Fields come out in list order. uriList stands outside the list, so code that walks the list
	// does not reach it and has to treat it separately.
	LUMO_X11_ATOMS(LUMO_X11_ATOM_FIELD)
#undef LUMO_X11_ATOM_FIELD
	// "text/uri-list", which is no C name.
	unsigned long uriList = 0;

	// False when the X server would not answer.
	bool Intern(Display* display);
};

}

#endif
