/*
 * Gives the messages that the kits exchange their four-character codes, which a dispatcher
 * compares with a message's what field, as BApplication::DispatchMessage() does in its switch.
 */
#ifndef LUMO_APP_DEFS_H
#define LUMO_APP_DEFS_H

// The message codes the kits send and understand.

#include <OS.h>
#include <SupportDefs.h>

// GCC and Clang pack the characters with the first in the highest byte, so 'DATA' is 0x44415441.
// The compiler accepts two enumerators of equal value, so a new code has to be checked against the
// others by hand.
enum {
	// Application messages.
	B_ARGV_RECEIVED = '_ARG',
	B_READY_TO_RUN = '_RTR',
	B_REFS_RECEIVED = '_RRC',
	B_QUIT_REQUESTED = '_QRQ',
	B_ABOUT_REQUESTED = '_ABR',
	B_APP_ACTIVATED = '_AAC',
	B_PULSE = '_PUL',
	B_CANCEL = '_CNC',
	B_SAVE_REQUESTED = '_SVR',
	B_MESSAGE_NOT_UNDERSTOOD = '_MNU',
	B_NO_REPLY = '_NRP',
	B_REPLY = '_RPY',
	B_SIMPLE_DATA = 'DATA',
	B_MIME_DATA = 'MIME',

	// Window and view messages.
	B_KEY_DOWN = '_KYD',
	B_KEY_UP = '_KYU',
	B_UNMAPPED_KEY_DOWN = '_UKD',
	B_UNMAPPED_KEY_UP = '_UKU',
	B_MODIFIERS_CHANGED = '_MCH',
	B_MOUSE_DOWN = '_MDN',
	B_MOUSE_UP = '_MUP',
	B_MOUSE_MOVED = '_MMV',
	B_MOUSE_WHEEL_CHANGED = '_MWC',
	B_WINDOW_ACTIVATED = '_ACT',
	B_WINDOW_RESIZED = '_WRS',
	B_WINDOW_MOVED = '_WMV',
	B_VIEW_RESIZED = '_VRS',
	B_VIEW_MOVED = '_VMV',
	B_SCREEN_CHANGED = '_SCH',
	B_WORKSPACE_ACTIVATED = '_WAK',
	B_WORKSPACES_CHANGED = '_WCG',
	B_MINIMIZE = '_WMZ',
	B_ZOOM = '_WZM',

	// Editing commands.
	B_CUT = 'CCUT',
	B_COPY = 'COPY',
	B_PASTE = 'PSTE',
	B_SELECT_ALL = 'SALL',
	B_UNDO = 'UNDO',

	// Controls.
	B_CONTROL_INVOKED = 'CIVK',
	B_CONTROL_MODIFIED = 'CMOD',
	B_VALUE_CHANGED = '_VCH',
};

#endif
