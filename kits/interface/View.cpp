/*
 * Implements the view tree: which view contains which, where they lie, how they join a window and
 * what is redrawn. BView keeps its data in a ViewState, which does the recursive work of
 * attaching, clipping and following a parent's resize. Frames are in the parent's coordinates, so
 * a position in the host comes from walking up the parents, and moving a view carries its children
 * along. A view added under an attached parent joins that parent's host, and later changes reach
 * the host as invalidated areas. Among the hooks, KeyDown moves the focus on tab and
 * MessageReceived turns the wheel into scrolling.
 */
#include <View.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <AppDefs.h>
#include <Message.h>
#include <ScrollBar.h>
#include <Window.h>

#include "ViewDrawing.h"
#include "ViewHost.h"
#include "ViewState.h"

using lumo::IntRect;
using lumo::Region;
using lumo::ViewState;

namespace lumo {

ViewState::ViewState(BView* view) : self(view), resizingMode(0), flags(0) {}

ViewState::~ViewState() = default;

// Gives the shift from this view's coordinates to the host's. A child at (20, 30) scrolled to (0,
// 100), in a parent at (10, 10) scrolled to (0, 5), gets (20, -70) + (10, 5) = (30, -65); its
// point (0, 100) lies at (30, 35).
BPoint ViewState::HostOffset() const
{
	BPoint offset = frame.LeftTop() - scroll;
	if (parent != nullptr)
		offset += Of(parent)->HostOffset();
	return offset;
}

// Places the frame with the parent's offset, since a view's own scrolling moves its content and
// not its frame. Clipping by the ancestors in turn leaves nothing for a view scrolled out of
// sight. Hiding is not considered here; IsShownInHost answers that.
IntRect ViewState::VisibleInHost() const
{
	BPoint parentOffset = parent != nullptr ? Of(parent)->HostOffset() : BPoint();
	IntRect visible = IntRect::Nearest(frame.OffsetByCopy(parentOffset));
	if (parent != nullptr)
		visible = visible & Of(parent)->VisibleInHost();
	return visible;
}

// One hidden ancestor is enough to hide the view, so the whole chain is checked.
bool ViewState::IsShownInHost() const
{
	if (host == nullptr)
		return false;
	for (const ViewState* s = this; s != nullptr; s = s->parent ? Of(s->parent) : nullptr) {
		if (s->hideLevel > 0)
			return false;
	}
	return true;
}

// Takes the children's frames out of a region given in host coordinates, so that drawing does not
// run over them. With B_DRAW_ON_CHILDREN the region comes back whole.
Region ViewState::WithoutChildren(const Region& visible) const
{
	Region own = visible;
	if ((flags & B_DRAW_ON_CHILDREN) != 0 || own.IsEmpty())
		return own;
	BPoint offset = HostOffset();
	for (BView* child : children) {
		ViewState* c = Of(child);
		// A child that does not erase shows what its parent draws below it.
		if (c->hideLevel > 0 || c->viewColor == B_TRANSPARENT_COLOR)
			continue;
		own.Exclude(IntRect::Nearest(c->frame.OffsetByCopy(offset)));
	}
	return own;
}

Region ViewState::DrawingClip() const
{
	if (!IsShownInHost())
		return Region();
	Region clip(VisibleInHost());
	// During an update the clip is the given update region cut to the visible part. Outside one,
	// the children have to be taken out here.
	if (updateClip != nullptr) {
		clip.IntersectWith(*updateClip);
		return clip;
	}
	return WithoutChildren(clip);
}

void ViewState::Record(
	DrawOp::Kind kind, BRect source, BRect destination, rgb_color color, const char* text)
{
	if (host == nullptr || !host->RecordsDrawing())
		return;
	// A view that draws forever (a pulsing view) must not grow without end.
	if (ops.size() >= 100000)
		ops.erase(ops.begin(), ops.begin() + 50000);
	ops.push_back({kind, source, destination, color, text != nullptr ? text : ""});
}

// Does nothing for a hidden or unattached view, so callers that hide or detach must call it before
// they change the state.
void ViewState::InvalidateVisible()
{
	if (IsShownInHost())
		host->Invalidate(VisibleInHost());
}

// Registers the view before its children, so the chain of next handlers leads from a child through
// its parents to the window. The host must be set in the whole subtree before the attach hooks
// run, because Window() depends on it.
void ViewState::Attach(ViewHost* newHost)
{
	host = newHost;
	if (BWindow* window = host->Window()) {
		window->AddHandler(self);
		// What a view does not handle goes to its parent, and from the top
		// to the window.
		self->SetNextHandler(parent != nullptr ? static_cast<BHandler*>(parent) : window);
	}
	for (BView* child : children)
		Of(child)->Attach(newHost);
}

// Undoes Attach from the leaves up. The host pointer is cleared last, since the window and the
// host still have to be told.
void ViewState::Detach()
{
	for (BView* child : children)
		Of(child)->Detach();
	if (host == nullptr)
		return;
	host->ViewDetached(self);
	if (BWindow* window = host->Window()) {
		window->RemoveHandler(self);
		self->SetNextHandler(nullptr);
	}
	host = nullptr;
}

// Moves one edge by its rule when the parent's size changes by delta: right and bottom take the
// full change, centre takes half, and other rules leave the edge where it was.
static float Follow(uint32 rule, float value, float delta)
{
	switch (rule) {
		case _VIEW_RIGHT_:
		case _VIEW_BOTTOM_:
			return value + delta;
		case _VIEW_CENTER_:
			return value + delta / 2;
		default:
			return value;
	}
}

// The mode holds one rule per edge in four-bit fields, from the high end top, left, bottom, right.
// If the parent widens by 20, a frame from 10 to 50 with its left edge following left and its
// right edge following right becomes 10 to 70; with both following right it becomes 30 to 70.
// Redrawing is not asked for here: ResizeBy invalidates the resized view before and after, and
// that area includes its children.
void ViewState::ParentResized(float dx, float dy)
{
	uint32 mode = resizingMode;
	BRect r = frame;
	r.top = Follow((mode >> 12) & 0xf, frame.top, dy);
	r.left = Follow((mode >> 8) & 0xf, frame.left, dx);
	r.bottom = Follow((mode >> 4) & 0xf, frame.bottom, dy);
	r.right = Follow(mode & 0xf, frame.right, dx);
	if (r == frame)
		return;
	bool moved = r.LeftTop() != frame.LeftTop();
	float dw = r.Width() - frame.Width();
	float dh = r.Height() - frame.Height();
	// Stored before the children and the hooks run, so code they call sees the new frame.
	frame = r;
	if (dw != 0 || dh != 0) {
		// Children are passed this view's own change, not the parent's; a view that just moved
		// leaves them alone, as their frames are relative to it.
		for (BView* child : children)
			Of(child)->ParentResized(dw, dh);
		if (viewBitmap.bitmap) {
			// The view bitmap follows the edges of this view by the same four-bit layout as the
			// resizing mode.
			ViewBitmap& vb = viewBitmap;
			BRect d = vb.destination;
			vb.destination.top = Follow((vb.follow >> 12) & 0xf, d.top, dh);
			vb.destination.left = Follow((vb.follow >> 8) & 0xf, d.left, dw);
			vb.destination.bottom = Follow((vb.follow >> 4) & 0xf, d.bottom, dh);
			vb.destination.right = Follow(vb.follow & 0xf, d.right, dw);
		}
	}
	if ((flags & B_FRAME_EVENTS) != 0 && host != nullptr) {
		if (moved)
			self->FrameMoved(frame.LeftTop());
		if (dw != 0 || dh != 0)
			self->FrameResized(frame.Width(), frame.Height());
	}
}

}

// #pragma mark - The tree

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: BHandler(name), fState(new ViewState(this))
{
	fState->frame = frame;
	fState->resizingMode = resizingMode;
	fState->flags = flags;
}

// Leaves the tree first, while the state is still whole. The derived parts are already destroyed,
// so the detach hooks called on this view run BView's own empty versions, while its children still
// get theirs.
BView::~BView()
{
	if (fState->parent != nullptr)
		fState->parent->RemoveChild(this);
	else if (fState->host != nullptr)
		fState->Detach();
	for (int i = 0; i < 2; i++) {
		if (BScrollBar* bar = fState->scrollBars[i])
			bar->TargetGone(this);
	}
	// The view owns its children and deletes them. Their parent is cleared first, or their
	// destructors would call RemoveChild on this half-destroyed view. Swapping the list out leaves
	// the member empty meanwhile.
	std::vector<BView*> children;
	children.swap(fState->children);
	for (BView* child : children) {
		ViewState::Of(child)->parent = nullptr;
		delete child;
	}
	delete fState;
}

// AttachedToWindow runs from the top down, so a parent has finished its own before its children
// start.
static void CallAttached(BView* view)
{
	view->AttachedToWindow();
	for (int32 i = 0; BView* child = view->ChildAt(i); i++)
		CallAttached(child);
}

// AllAttached runs from the leaves up, after CallAttached has been through the subtree; a view can
// count on its children being set up by then.
static void CallAllAttached(BView* view)
{
	for (int32 i = 0; BView* child = view->ChildAt(i); i++)
		CallAllAttached(child);
	view->AllAttached();
}

static void CallDetached(BView* view)
{
	view->DetachedFromWindow();
	for (int32 i = 0; BView* child = view->ChildAt(i); i++)
		CallDetached(child);
}

static void CallAllDetached(BView* view)
{
	for (int32 i = 0; BView* child = view->ChildAt(i); i++)
		CallAllDetached(child);
	view->AllDetached();
}

void BView::AddChild(BView* child, BView* before)
{
	if (child == nullptr || child == this) {
		return;
	}
	ViewState* c = ViewState::Of(child);
	// The host test also refuses a view that is attached without a parent, as a window's top view
	// is.
	if (c->parent != nullptr || c->host != nullptr) {
		fprintf(stderr, "BView::AddChild: \"%s\" already has a parent\n",
			child->Name() != nullptr ? child->Name() : "");
		return;
	}
	auto& list = fState->children;
	// If before is null or not a child of this view, find returns the end and the child is
	// appended.
	auto at = std::find(list.begin(), list.end(), before);
	list.insert(at, child);
	c->parent = this;
	if (fState->host != nullptr) {
		// Attaching comes before the hooks so that Window() works inside them.
		c->Attach(fState->host);
		CallAttached(child);
		CallAllAttached(child);
		c->InvalidateVisible();
	}
}

// Unlinks the child without deleting it, so afterwards it belongs to the caller. Returns false for
// null and for a view that is not a direct child.
bool BView::RemoveChild(BView* child)
{
	if (child == nullptr || ViewState::Of(child)->parent != this)
		return false;
	ViewState* c = ViewState::Of(child);
	if (fState->host != nullptr) {
		// Has to come before Detach, since without a host there is nothing left to invalidate. The
		// detach hooks also run before it, so they can still reach the window.
		c->InvalidateVisible();
		CallDetached(child);
		CallAllDetached(child);
		c->Detach();
	}
	auto& list = fState->children;
	list.erase(std::find(list.begin(), list.end(), child));
	c->parent = nullptr;
	return true;
}

bool BView::RemoveSelf()
{
	if (fState->parent != nullptr)
		return fState->parent->RemoveChild(this);
	return false;
}

int32 BView::CountChildren() const
{
	return static_cast<int32>(fState->children.size());
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || index >= CountChildren())
		return nullptr;
	return fState->children[index];
}

// ChildAt returns null outside its range, so stepping before the first or past the last child
// needs no check here.
static BView* Sibling(const BView* view, int step)
{
	BView* parent = view->Parent();
	if (parent == nullptr)
		return nullptr;
	for (int32 i = 0; BView* child = parent->ChildAt(i); i++) {
		if (child == view)
			return parent->ChildAt(i + step);
	}
	return nullptr;
}

BView* BView::NextSibling() const
{
	return Sibling(this, 1);
}

BView* BView::PreviousSibling() const
{
	return Sibling(this, -1);
}

BView* BView::Parent() const
{
	// The window's own top view is no parent anyone sees.
	BView* parent = fState->parent;
	if (parent != nullptr && ViewState::Of(parent)->host != nullptr
		&& ViewState::Of(parent)->host->Top() == parent)
		return nullptr;
	return parent;
}

// Searches depth first: a child's whole subtree is looked through before its next sibling, and the
// first match wins. The view's own name is not compared.
BView* BView::FindView(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	for (BView* child : fState->children) {
		if (child->Name() != nullptr && std::strcmp(child->Name(), name) == 0)
			return child;
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}

BWindow* BView::Window() const
{
	return fState->host != nullptr ? fState->host->Window() : nullptr;
}

// #pragma mark - Geometry

BRect BView::Frame() const
{
	return fState->frame;
}

// The size comes from the frame and the corner from the scroll position. A view scrolled to (0,
// 40) has bounds that begin at (0, 40).
BRect BView::Bounds() const
{
	BRect frame = fState->frame;
	return frame.OffsetToCopy(fState->scroll);
}

void BView::MoveTo(BPoint where)
{
	MoveBy(where.x - fState->frame.left, where.y - fState->frame.top);
}

void BView::MoveTo(float x, float y)
{
	MoveTo(BPoint(x, y));
}

void BView::MoveBy(float dx, float dy)
{
	if (dx == 0 && dy == 0)
		return;
	// Marks the old place and, after the move, the new one. Without the first call the area the
	// view left would keep its picture.
	fState->InvalidateVisible();
	fState->frame.OffsetBy(dx, dy);
	fState->InvalidateVisible();
	if ((fState->flags & B_FRAME_EVENTS) != 0 && fState->host != nullptr)
		FrameMoved(fState->frame.LeftTop());
}

void BView::ResizeTo(float width, float height)
{
	ResizeBy(width - fState->frame.Width(), height - fState->frame.Height());
}

void BView::ResizeBy(float dx, float dy)
{
	if (dx == 0 && dy == 0)
		return;
	fState->InvalidateVisible();
	fState->frame.right += dx;
	fState->frame.bottom += dy;
	// Children get the change in size, not the new size, and apply it by their own rules. This
	// view's FrameResized runs after them, so a layout done there sees their new frames.
	for (BView* child : fState->children)
		ViewState::Of(child)->ParentResized(dx, dy);
	fState->InvalidateVisible();
	if ((fState->flags & B_FRAME_EVENTS) != 0 && fState->host != nullptr)
		FrameResized(fState->frame.Width(), fState->frame.Height());
}

void BView::ScrollTo(BPoint where)
{
	// Stopping at an unchanged position also ends the exchange between view and scroll bar when a
	// bar answers by scrolling the view to where it already is.
	if (where == fState->scroll)
		return;
	BPoint old = fState->scroll;
	fState->scroll = where;
	fState->InvalidateVisible();
	// The bars learn of it after the view moved, so what they ask of the
	// view (Bounds) is already the new state.
	if (where.x != old.x && fState->scrollBars[B_HORIZONTAL] != nullptr)
		fState->scrollBars[B_HORIZONTAL]->TargetScrolled(where.x);
	if (where.y != old.y && fState->scrollBars[B_VERTICAL] != nullptr)
		fState->scrollBars[B_VERTICAL]->TargetScrolled(where.y);
}

void BView::ScrollTo(float x, float y)
{
	ScrollTo(BPoint(x, y));
}

void BView::ScrollBy(float dx, float dy)
{
	ScrollTo(fState->scroll + BPoint(dx, dy));
}

BScrollBar* BView::ScrollBar(orientation posture) const
{
	return fState->scrollBars[posture == B_VERTICAL ? 1 : 0];
}

void BView::SetScrollBar(orientation posture, BScrollBar* bar)
{
	fState->scrollBars[posture == B_VERTICAL ? 1 : 0] = bar;
}

uint32 BView::ResizingMode() const
{
	return fState->resizingMode;
}

void BView::SetResizingMode(uint32 mode)
{
	fState->resizingMode = mode;
}

uint32 BView::Flags() const
{
	return fState->flags;
}

void BView::SetFlags(uint32 flags)
{
	fState->flags = flags;
}

// Calls are counted: two Hide calls need two Show calls. The redraw is asked for before the count
// rises, because a hidden view invalidates nothing.
void BView::Hide()
{
	if (fState->hideLevel == 0)
		fState->InvalidateVisible();
	fState->hideLevel++;
}

void BView::Show()
{
	// A Show without a Hide before it is ignored, so the count does not go below zero.
	if (fState->hideLevel == 0)
		return;
	fState->hideLevel--;
	if (fState->hideLevel == 0)
		fState->InvalidateVisible();
}

bool BView::IsHidden() const
{
	for (const BView* view = this; view != nullptr; view = ViewState::Of(view)->parent) {
		if (ViewState::Of(view)->hideLevel > 0)
			return true;
	}
	return false;
}

// Looks up the ancestors but stops before lookingFrom, whose own hiding and that of its parents
// does not count. With null it gives the same answer as IsHidden().
bool BView::IsHidden(const BView* lookingFrom) const
{
	for (const BView* view = this; view != nullptr && view != lookingFrom;
		view = ViewState::Of(view)->parent) {
		if (ViewState::Of(view)->hideLevel > 0)
			return true;
	}
	return false;
}

// Answers with the current size, so ResizeToPreferred changes nothing until a subclass overrides
// this.
void BView::GetPreferredSize(float* width, float* height)
{
	if (width != nullptr)
		*width = fState->frame.Width();
	if (height != nullptr)
		*height = fState->frame.Height();
}

void BView::ResizeToPreferred()
{
	float width;
	float height;
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}

// #pragma mark - Conversions

void BView::ConvertToParent(BPoint* point) const
{
	*point += fState->frame.LeftTop() - fState->scroll;
}

// Adds the frame's corner and takes off the scroll position. In a view at (10, 20) scrolled to (0,
// 40), the point (5, 45) becomes (15, 25).
BPoint BView::ConvertToParent(BPoint point) const
{
	ConvertToParent(&point);
	return point;
}

void BView::ConvertToParent(BRect* rect) const
{
	rect->OffsetBy(fState->frame.LeftTop() - fState->scroll);
}

BRect BView::ConvertToParent(BRect rect) const
{
	ConvertToParent(&rect);
	return rect;
}

void BView::ConvertFromParent(BPoint* point) const
{
	*point -= fState->frame.LeftTop() - fState->scroll;
}

BPoint BView::ConvertFromParent(BPoint point) const
{
	ConvertFromParent(&point);
	return point;
}

void BView::ConvertFromParent(BRect* rect) const
{
	rect->OffsetBy(fState->scroll - fState->frame.LeftTop());
}

BRect BView::ConvertFromParent(BRect rect) const
{
	ConvertFromParent(&rect);
	return rect;
}

// For an unattached view the screen origin counts as zero, so the conversions then stop at the
// coordinates its topmost ancestor's frame is given in.
static BPoint ScreenOffset(const ViewState* state)
{
	BPoint origin = state->host != nullptr ? state->host->ScreenOrigin() : BPoint();
	return state->HostOffset() + origin;
}

void BView::ConvertToScreen(BPoint* point) const
{
	*point += ScreenOffset(fState);
}

BPoint BView::ConvertToScreen(BPoint point) const
{
	ConvertToScreen(&point);
	return point;
}

void BView::ConvertToScreen(BRect* rect) const
{
	rect->OffsetBy(ScreenOffset(fState));
}

BRect BView::ConvertToScreen(BRect rect) const
{
	ConvertToScreen(&rect);
	return rect;
}

void BView::ConvertFromScreen(BPoint* point) const
{
	*point -= ScreenOffset(fState);
}

BPoint BView::ConvertFromScreen(BPoint point) const
{
	ConvertFromScreen(&point);
	return point;
}

void BView::ConvertFromScreen(BRect* rect) const
{
	rect->OffsetBy(-ScreenOffset(fState));
}

BRect BView::ConvertFromScreen(BRect rect) const
{
	ConvertFromScreen(&rect);
	return rect;
}

// The host reports the pointer in its own coordinates, and taking off HostOffset turns them into
// this view's. Without a host no button is reported. Either pointer may be null.
void BView::GetMouse(BPoint* location, uint32* buttons, bool)
{
	BPoint where;
	uint32 pressed = 0;
	if (fState->host != nullptr)
		fState->host->GetMouse(&where, &pressed);
	if (location != nullptr)
		*location = where - fState->HostOffset();
	if (buttons != nullptr)
		*buttons = pressed;
}

// #pragma mark - Focus and redrawing

void BView::MakeFocus(bool focus)
{
	// The window keeps the focus, so a view without one cannot take it and the call does nothing.
	BWindow* window = Window();
	if (window == nullptr)
		return;
	window->_SetFocus(this, focus);
}

bool BView::IsFocus() const
{
	BWindow* window = Window();
	return window != nullptr && window->CurrentFocus() == this;
}

void BView::Invalidate()
{
	fState->InvalidateVisible();
}

void BView::Invalidate(BRect rect)
{
	// Checked before the host is used below, which may be null for an unattached view.
	if (!fState->IsShownInHost() || !rect.IsValid())
		return;
	IntRect r = IntRect::Covering(rect.OffsetByCopy(fState->HostOffset()));
	// Cuts the area to the part in view, so a rectangle that is scrolled out causes no redraw.
	r = r & fState->VisibleInHost();
	if (r.IsValid())
		fState->host->Invalidate(r);
}

void BView::Flush() const
{
	if (fState->host != nullptr)
		fState->host->Flush();
}

void BView::Sync() const
{
	if (fState->host != nullptr)
		fState->host->Sync();
}

// #pragma mark - Hooks

void BView::AttachedToWindow() {}

void BView::AllAttached() {}

void BView::DetachedFromWindow() {}

void BView::AllDetached() {}

void BView::Draw(BRect) {}

void BView::MouseDown(BPoint) {}

void BView::MouseUp(BPoint) {}

void BView::MouseMoved(BPoint, uint32, const BMessage*) {}

// Handles a lone tab and drops other keys. Shift reverses the direction, and outside a message
// shift counts as not held. BTextView passes on the keys it does not use, so tab moves the focus
// out of a text as well.
void BView::KeyDown(const char* bytes, int32 numBytes)
{
	BWindow* window = Window();
	if (window == nullptr || numBytes != 1 || bytes[0] != B_TAB)
		return;
	int32 modifiers = 0;
	if (BMessage* message = window->CurrentMessage())
		message->FindInt32("modifiers", &modifiers);
	window->NavigateFocus((modifiers & B_SHIFT_KEY) == 0);
}

void BView::KeyUp(const char*, int32) {}

bool BView::InvokeShortcut(uint32, uint32)
{
	return false;
}

void BView::Pulse() {}

void BView::FrameResized(float, float) {}

void BView::FrameMoved(BPoint) {}

void BView::WindowActivated(bool) {}

void BView::MessageReceived(BMessage* message)
{
	if (message->what == B_MOUSE_WHEEL_CHANGED) {
		// The wheel scrolls the nearest view that has a scroll bar.
		float dx = 0;
		float dy = 0;
		message->FindFloat("be:wheel_delta_x", &dx);
		message->FindFloat("be:wheel_delta_y", &dy);
		// Walks up through the parents until one has a scroll bar or is one itself.
		for (BView* view = this; view != nullptr; view = ViewState::Of(view)->parent) {
			BScrollBar* vertical = view->ScrollBar(B_VERTICAL);
			BScrollBar* horizontal = view->ScrollBar(B_HORIZONTAL);
			// Over a scroll bar, the wheel moves that bar.
			if (auto* bar = dynamic_cast<BScrollBar*>(view)) {
				(bar->Orientation() == B_VERTICAL ? vertical : horizontal) = bar;
				// A horizontal bar takes the vertical movement when the wheel reports no sideways
				// one, so a plain wheel works over it.
				if (bar->Orientation() == B_HORIZONTAL && dx == 0)
					dx = dy;
			}
			if (vertical == nullptr && horizontal == nullptr)
				continue;
			float small;
			float large;
			if (vertical != nullptr && dy != 0) {
				vertical->GetSteps(&small, &large);
				// One unit of the wheel moves three small steps: with a step of 15, a delta of 1
				// adds 45.
				vertical->SetValue(vertical->Value() + dy * small * 3);
			}
			if (horizontal != nullptr && dx != 0) {
				horizontal->GetSteps(&small, &large);
				horizontal->SetValue(horizontal->Value() + dx * small * 3);
			}
			// The nearest view with a bar uses up the event, even if its bar lies in the other
			// direction; its ancestors do not scroll instead.
			return;
		}
		return;
	}
	BHandler::MessageReceived(message);
}

// #pragma mark - Drawing state

void BView::SetViewColor(rgb_color color)
{
	// Setting the same color again must not cause a redraw, which lets callers set it freely, even
	// while drawing.
	if (fState->viewColor == color)
		return;
	fState->viewColor = color;
	Invalidate();
}

void BView::SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	SetViewColor(make_color(r, g, b, a));
}

rgb_color BView::ViewColor() const
{
	return fState->viewColor;
}

// Applies to drawing from here on. What is already on screen stays, so no redraw is asked for,
// unlike with the view color.
void BView::SetHighColor(rgb_color color)
{
	fState->highColor = color;
}

void BView::SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	fState->highColor = make_color(r, g, b, a);
}

rgb_color BView::HighColor() const
{
	return fState->highColor;
}

void BView::SetLowColor(rgb_color color)
{
	fState->lowColor = color;
}

void BView::SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	fState->lowColor = make_color(r, g, b, a);
}

rgb_color BView::LowColor() const
{
	return fState->lowColor;
}

void BView::SetDrawingMode(drawing_mode mode)
{
	fState->drawingMode = mode;
}

drawing_mode BView::DrawingMode() const
{
	return fState->drawingMode;
}

void BView::SetPenSize(float size)
{
	fState->penSize = size;
}

float BView::PenSize() const
{
	return fState->penSize;
}

void BView::MovePenTo(BPoint point)
{
	fState->pen = point;
}

void BView::MovePenTo(float x, float y)
{
	fState->pen = BPoint(x, y);
}

void BView::MovePenBy(float dx, float dy)
{
	fState->pen += BPoint(dx, dy);
}

BPoint BView::PenLocation() const
{
	return fState->pen;
}
