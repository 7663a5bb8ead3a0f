#ifndef LUMO_WINDOW_KINDS_H
#define LUMO_WINDOW_KINDS_H

// Kit-internal: what a window's look and feel make of it on a desktop, and
// the pixel size of a frame, as both native backends read them.

#include <algorithm>

#include <Rect.h>
#include <WindowDefs.h>

namespace lumo {

inline bool IsFloating(window_feel feel)
{
	return feel == B_FLOATING_APP_WINDOW_FEEL || feel == B_FLOATING_ALL_WINDOW_FEEL
		|| feel == B_FLOATING_SUBSET_WINDOW_FEEL;
}

inline bool IsModal(window_feel feel)
{
	return feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL
		|| feel == B_MODAL_SUBSET_WINDOW_FEEL;
}

// A borderless floating window is a menu: placed exactly where it asks and
// never managed by the desktop.
inline bool IsMenu(window_look look, window_feel feel)
{
	return look == B_NO_BORDER_WINDOW_LOOK && IsFloating(feel);
}

inline int32 PixelWidth(BRect frame)
{
	return std::max(1, frame.IntegerWidth() + 1);
}

inline int32 PixelHeight(BRect frame)
{
	return std::max(1, frame.IntegerHeight() + 1);
}

}

#endif
