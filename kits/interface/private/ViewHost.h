#ifndef LUMO_VIEW_HOST_H
#define LUMO_VIEW_HOST_H

// Kit-internal: what a tree of views lives in and draws into: a window's
// buffer or the pixels of a bitmap that accepts views. Coordinates here are
// the host's: a window's Bounds(), or the bitmap's pixel grid.

#include <DisplayServer.h>
#include <Region.h>

class BBitmap;
class BView;
class BWindow;

namespace lumo {

class ViewHost {
public:
	virtual ~ViewHost() = default;

	BView* Top() const { return fTop; }
	virtual BWindow* Window() { return nullptr; }
	// The bitmap whose pixels the host is, if it is one.
	virtual BBitmap* TargetBitmap() { return nullptr; }
	// The pixels to draw into; bits is null when there are none.
	virtual PixelBuffer Pixels() = 0;
	// Drawing changed these pixels (to be shown).
	virtual void Touched(const IntRect& rect) { (void)rect; }
	// These pixels want a Draw.
	virtual void Invalidate(const IntRect& rect) { (void)rect; }
	// Whether views record their drawing calls (for the headless server).
	virtual bool RecordsDrawing() const { return false; }
	// A view leaves the host: forget it as focus, mouse target, ...
	virtual void ViewDetached(BView* view) { (void)view; }
	virtual void Flush() {}
	virtual void Sync() {}
	// The host's origin in screen coordinates.
	virtual BPoint ScreenOrigin() { return BPoint(); }
	virtual void GetMouse(BPoint* where, uint32* buttons)
	{
		*where = BPoint();
		*buttons = 0;
	}

protected:
	BView* fTop = nullptr;
};

}

#endif
