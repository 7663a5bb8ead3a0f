#ifndef LUMO_SETTINGS_FRAME_H
#define LUMO_SETTINGS_FRAME_H

// The frame of a codec translator's settings view (kit-internal).

#include <Rect.h>

// The caller's extent, moved to the origin, where it leaves the controls
// room enough; a square of the view's own liking otherwise, as when there
// is no extent at all.
inline BRect settings_frame(const BRect* extent)
{
	if (extent != nullptr && extent->IsValid() && extent->Width() >= 200)
		return extent->OffsetToCopy(0, 0);
	return BRect(0, 0, 239, 239);
}

#endif
