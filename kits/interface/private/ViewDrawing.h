#ifndef LUMO_VIEW_DRAWING_H
#define LUMO_VIEW_DRAWING_H

// Kit-internal: one drawing call of a view. A canvas sets up a Painter on
// the host's pixels with the view's clip (host coordinates), origin and
// drawing state; Done() then tells the host which pixels changed.

#include <Painter.h>

#include "ViewHost.h"
#include "ViewState.h"

namespace lumo {

struct Canvas {
	ViewState* state = nullptr;
	Region clip;
	Painter painter;

	// False when the view has nowhere to draw (not attached, hidden, no
	// pixels, or clipped away).
	bool Begin(ViewState* view);
	// `area` is what the call could have touched, in view coordinates.
	void Done(BRect area);
};

}

#endif
