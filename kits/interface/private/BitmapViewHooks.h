#ifndef LUMO_BITMAP_VIEW_HOOKS_H
#define LUMO_BITMAP_VIEW_HOOKS_H

// The views of a bitmap that accepts them (BitmapViews.cpp) live with the
// interface kit's views, outside the kits' core, which a decoder process
// loads alone. The core's bitmaps reach them through these functions, set
// by the views' side as its library is loaded, before any bitmap can ask.
// Without it (in a decoder) a bitmap that asks for views gets none, as if
// it had not asked, and cannot be locked.

class BBitmap;
class BitmapViewContext;

class BitmapViewHooks {
public:
	using MakeFunction = BitmapViewContext* (*)(BBitmap* bitmap);
	using DeleteFunction = void (*)(BitmapViewContext* context);

	static void Install(MakeFunction make, DeleteFunction destroy);

	// Null without the views' side.
	static BitmapViewContext* Make(BBitmap* bitmap);
	static void Delete(BitmapViewContext* context);

private:
	BitmapViewHooks() = delete;
};

#endif
