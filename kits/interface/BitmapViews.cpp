// The views of a bitmap that accepts them: an offscreen host whose pixels
// are the bitmap's, so drawing into the views writes the bitmap.

#include <Bitmap.h>

#include <mutex>
#include <thread>

#include <View.h>

#include "BitmapViewHooks.h"
#include "ViewHost.h"
#include "ViewState.h"

using lumo::ViewState;

// Owns the hidden top view that parents a bitmap's children and lends it the bitmap's pixels. The
// bitmap itself is borrowed, and the destructor leaves it alone.
class BitmapViewContext : public lumo::ViewHost {
public:
	explicit BitmapViewContext(BBitmap* bitmap) : fBitmap(bitmap)
	{
		// BRect edges are inclusive, so a 100 by 50 bitmap gets the frame (0, 0, 99, 49).
		BRect frame(0, 0, bitmap->Width() - 1, bitmap->Height() - 1);
		fTop = new BView(frame, "bitmap top view", B_FOLLOW_ALL_SIDES, 0);
		ViewState::Of(fTop)->Attach(this);
	}

	~BitmapViewContext() override
	{
		// The bitmap deletes the views still attached to it.
		BView* top = fTop;
		// Removing a child moves the next one to index 0, so the loop ends once the top view is
		// empty.
		while (BView* child = top->ChildAt(0)) {
			top->RemoveChild(child);
			delete child;
		}
		ViewState::Of(top)->Detach();
		delete top;
	}

	BBitmap* TargetBitmap() override { return fBitmap; }

	lumo::PixelBuffer Pixels() override
	{
		// Other colour spaces get an empty buffer, as only these two 32-bit layouts are drawn into
		// directly.
		color_space space = fBitmap->ColorSpace();
		if (space != B_RGB32 && space != B_RGBA32)
			return {};
		// Unshares pixels shared with another bitmap before the first write.
		auto* bits = static_cast<uint8*>(fBitmap->WritableBits());
		return {bits, fBitmap->Width(), fBitmap->Height(), fBitmap->BytesPerRow()};
	}

	bool RecordsDrawing() const override
	{
		lumo::DisplayServer* server = lumo::DisplayServer::Running();
		return server != nullptr && server->IsHeadless();
	}

	// Owner and depth change only while this mutex is held. After two Lock() calls depth is 2; the
	// first Unlock() keeps the owner and the second clears it.
	std::recursive_mutex lock;
	std::thread::id owner;
	int32 depth = 0;

private:
	BBitmap* fBitmap;
};

namespace {

// From the moment this library is loaded, the core's bitmaps have views.
struct ViewContextsForBitmaps {
	// The hook pointers start as constant nulls, so no later static initialisation can undo what
	// this constructor installs.
	ViewContextsForBitmaps()
	{
		BitmapViewHooks::Install([](BBitmap* bitmap) { return new BitmapViewContext(bitmap); },
			[](BitmapViewContext* context) { delete context; });
	}
} sViewContextsForBitmaps;

} // namespace

void BBitmap::AddChild(BView* view)
{
	if (fViewContext != nullptr && view != nullptr)
		fViewContext->Top()->AddChild(view);
}

bool BBitmap::RemoveChild(BView* view)
{
	return fViewContext != nullptr && fViewContext->Top()->RemoveChild(view);
}

int32 BBitmap::CountChildren() const
{
	return fViewContext != nullptr ? fViewContext->Top()->CountChildren() : 0;
}

BView* BBitmap::ChildAt(int32 index) const
{
	return fViewContext != nullptr ? fViewContext->Top()->ChildAt(index) : nullptr;
}

BView* BBitmap::FindView(const char* name) const
{
	return fViewContext != nullptr ? fViewContext->Top()->FindView(name) : nullptr;
}

// Takes a point in the parent's coordinates and returns the deepest visible view there. Children
// are tried from the last, so the highest index wins an overlap, and a hidden view hides its whole
// subtree.
static BView* ViewAt(BView* view, BPoint where)
{
	if (view->IsHidden() || !view->Frame().Contains(where))
		return nullptr;
	BPoint local = view->ConvertFromParent(where);
	for (int32 i = view->CountChildren() - 1; i >= 0; i--) {
		if (BView* found = ViewAt(view->ChildAt(i), local))
			return found;
	}
	return view;
}

BView* BBitmap::FindView(BPoint point) const
{
	if (fViewContext == nullptr)
		return nullptr;
	BView* top = fViewContext->Top();
	BView* found = ViewAt(top, point);
	// A hit on the top view itself means that no child is there.
	return found == top ? nullptr : found;
}

bool BBitmap::Lock()
{
	if (fViewContext == nullptr)
		return false;
	fViewContext->lock.lock();
	fViewContext->owner = std::this_thread::get_id();
	fViewContext->depth++;
	return true;
}

void BBitmap::Unlock()
{
	// Unlocking a mutex from a thread that doesn't hold it is undefined, so such calls are
	// ignored.
	if (fViewContext == nullptr || !IsLocked())
		return;
	if (--fViewContext->depth == 0)
		fViewContext->owner = std::thread::id();
	fViewContext->lock.unlock();
}

bool BBitmap::IsLocked() const
{
	return fViewContext != nullptr && fViewContext->depth > 0
		&& fViewContext->owner == std::this_thread::get_id();
}
