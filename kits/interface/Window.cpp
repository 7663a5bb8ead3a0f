/*
 * Implements a window as two cooperating halves: the looper that takes messages and public calls,
 * and the state object behind it that keeps the view tree, the pixels and the input targets.
 * Incoming messages are routed to the focus view, the view under the pointer or the window itself.
 * Invalidating only collects rectangles; once a message is done, DispatchFinished runs Update,
 * which draws the damaged views, and then Present, which hands the changed area to the display
 * server. A change made from another thread posts a message so that this same path runs. Geometry
 * and style calls change the state first and then tell the server.
 */
#include <Window.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include <AppDefs.h>
#include <Application.h>
#include <Button.h>
#include <MenuBar.h>
#include <Message.h>
#include <OS.h>
#include <View.h>

#include "ClockInternal.h"
#include "FontEngine.h"
#include "ViewState.h"
#include "WindowState.h"

using lumo::DisplayServer;
using lumo::IntRect;
using lumo::Region;
using lumo::ViewState;
using lumo::WindowState;

// Posted to a window when something made it need drawing from outside its
// own thread; the window draws once it gets to it.
static const uint32 kUpdateMessage = '_lup';
// Marks the B_WINDOW_RESIZED/MOVED the window posts itself: its views
// already have the new geometry.
static const char* kFromSelfField = "_lumo:self";

// When a pulse one rate after `from` comes due. It saturates at
// B_INFINITE_TIMEOUT, so a rate too long for the clock never comes due
// instead of wrapping round into the past and pulsing without pause.
static bigtime_t PulseAfter(bigtime_t from, bigtime_t rate)
{
	// A rate of 0 or below means no pulsing, so the due time is put where the clock does not reach
	// it.
	if (rate <= 0)
		return B_INFINITE_TIMEOUT;
	return clock_internal::saturating_add(from, rate);
}

namespace lumo {

WindowState::WindowState(BWindow* owner) : window(owner) {}

WindowState::~WindowState() = default;

bool WindowState::DeliverMessage(BMessage* message)
{
	return window->PostMessage(message) == B_OK;
}

PixelBuffer WindowState::Pixels()
{
	// Until Present or LetGo ends the hold, each call returns the same server memory, so the
	// drawing of one round lands in one place.
	if (holding)
		return held;
	// Where the server has memory the display reads from, the window draws
	// there and keeps no copy of its own.
	if (buffer.empty() && server != nullptr && server->DrawingPixels(id, width, height, &held)) {
		holding = true;
		// The window's thread hands it back after its next message; from
		// another thread that has the window locked, it is sent one.
		if (!InWindowThread())
			RequestUpdate();
		return held;
	}
	// Without server memory the window makes its own buffer, four bytes a pixel and filled with
	// 0xff. 640 x 480 takes 1,228,800 bytes. Once it exists, the empty() test above keeps the
	// window on it. The cast to size_t comes first so that the product is not computed in 32 bits.
	if (buffer.empty())
		buffer.assign(size_t(width) * height * 4, 0xff);
	return {buffer.data(), width, height, width * 4};
}

void WindowState::LetGo()
{
	// The server is told only of memory that is really held, so calling this twice or without a
	// hold does nothing.
	if (!holding)
		return;
	holding = false;
	server->DoneDrawing(id);
}

bool WindowState::InWindowThread() const
{
	// Before Run() the window has no thread of its own, and then no caller counts as being in it.
	return window->Thread() >= 0 && find_thread(nullptr) == window->Thread();
}

void WindowState::RequestUpdate()
{
	// In the window's own thread the update follows the current message
	// (DispatchFinished); from elsewhere the window is told to look.
	if (updateRequested || InWindowThread())
		return;
	// Stays set until DispatchMessage takes the message up, so many requests in between cost one
	// message.
	updateRequested = true;
	window->PostMessage(kUpdateMessage);
}

void WindowState::Touched(const IntRect& rect)
{
	// While Update draws, it accounts for the area itself by adding the whole damage to `touched`
	// afterwards.
	if (updating)
		return;
	touched.Include(rect & BoundsRect());
	RequestUpdate();
}

void WindowState::Invalidate(const IntRect& rect)
{
	// Clipped to the window first; what lies wholly outside leaves nothing to draw and wakes
	// nobody.
	IntRect r = rect & BoundsRect();
	if (!r.IsValid())
		return;
	// Coalesce: a rectangle already covered is dropped, and one that covers
	// others replaces them.
	for (const IntRect& have : invalid) {
		if (have.Contains(r))
			return;
	}
	// With (0, 0, 9, 9) waiting, a new (0, 0, 99, 99) removes it and stands alone. Rectangles that
	// merely overlap are both kept; Update merges them into one region.
	invalid.erase(std::remove_if(invalid.begin(), invalid.end(),
					  [&](const IntRect& have) { return r.Contains(have); }),
		invalid.end());
	invalid.push_back(r);
	RequestUpdate();
}

bool WindowState::RecordsDrawing() const
{
	return server != nullptr && server->IsHeadless();
}

void WindowState::ViewDetached(BView* view)
{
	// These are plain pointers to views the window does not ask about again, so each that names
	// the leaving view is cleared. Otherwise the next key, mouse or shortcut message would go to a
	// view that has left the tree or been deleted.
	if (focus == view)
		focus = nullptr;
	if (mouseView == view)
		mouseView = nullptr;
	if (captureView == view)
		captureView = nullptr;
	if (static_cast<BView*>(defaultButton) == view)
		defaultButton = nullptr;
	if (static_cast<BView*>(keyMenuBar) == view)
		keyMenuBar = nullptr;
}

void WindowState::GetMouse(BPoint* where, uint32* buttons)
{
	server->GetMouse(id, where, buttons);
}

void WindowState::Flush()
{
	Present();
}

void WindowState::Sync()
{
	Present();
	server->Sync(id);
}

void WindowState::SizeBuffer()
{
	// Edges are included, so a frame 639 wide needs 640 pixels. An empty or inverted frame still
	// gets one pixel each way.
	int32 w = std::max(1, int32(frame.IntegerWidth()) + 1);
	int32 h = std::max(1, int32(frame.IntegerHeight()) + 1);
	if (w == width && h == height)
		return;
	// The server's memory is asked for again at the new size.
	LetGo();
	// The pixels are made when the window first draws (Pixels): a panel
	// made ahead and never shown costs no memory.
	if (!buffer.empty()) {
		// The overlapping top left part is kept and new pixels start as 0xff. Rows are copied one
		// by one because their length in bytes changes: from 100 to 120 pixels wide, 400 bytes of
		// each row move into a row of 480.
		std::vector<uint8> resized(size_t(w) * h * 4, 0xff);
		int32 keepW = std::min(w, width);
		for (int32 y = 0; y < std::min(h, height); y++) {
			std::memcpy(
				&resized[size_t(y) * w * 4], &buffer[size_t(y) * width * 4], size_t(keepW) * 4);
		}
		buffer.swap(resized);
	}
	width = w;
	height = h;
	// After shrinking, the area waiting to be presented may reach past the new edge, so it is cut
	// back. The whole window is then drawn anew.
	touched.IntersectWith(BoundsRect());
	Invalidate(BoundsRect());
}

void WindowState::DrawTree(BView* view, const Region& damage)
{
	// A hidden view hides everything below it, so the walk stops here for the entire branch.
	ViewState* s = ViewState::Of(view);
	if (s->hideLevel > 0)
		return;
	Region visible = damage;
	visible.IntersectWith(s->VisibleInHost());
	if (visible.IsEmpty())
		return;
	// The area covered by children is taken out, so a parent does not paint where its children
	// will. A view wholly covered by them gets no Draw call in this pass.
	Region own = s->WithoutChildren(visible);
	if (!own.IsEmpty()) {
		// Points at a local region, so it has to be cleared before this block ends.
		s->updateClip = &own;
		BPoint offset = s->HostOffset();
		// Draw gets one rectangle in the view's own coordinates, the bounds of the region. It can
		// be larger than the area that really needs drawing; the exact shape is in updateClip.
		BRect update = own.Bounds().ToBRect().OffsetByCopy(-offset);
		if (s->viewColor != B_TRANSPARENT_COLOR) {
			// The background is painted with the view's own FillRect, which uses its high color
			// and drawing mode. Both are borrowed for the fill and put back before Draw, which
			// must find the state the view had set.
			rgb_color high = s->highColor;
			drawing_mode mode = s->drawingMode;
			s->highColor = s->viewColor;
			s->drawingMode = B_OP_COPY;
			bool recording = RecordsDrawing();
			// With drawing recorded, the view's list is set aside during the fill, so that
			// whatever FillRect records lands in a scratch list. The real list then gets a single
			// VIEW_COLOR entry in its place.
			std::vector<DrawOp> keep;
			if (recording)
				keep.swap(s->ops);
			view->FillRect(update);
			if (recording) {
				keep.swap(s->ops);
				s->Record(DrawOp::VIEW_COLOR, BRect(), update, s->viewColor);
			}
			s->highColor = high;
			s->drawingMode = mode;
		}
		if (s->viewBitmap.bitmap)
			view->_DrawViewBitmap(update);
		if ((s->flags & B_WILL_DRAW) != 0)
			view->Draw(update);
		s->updateClip = nullptr;
	}
	// Draw may have changed the tree; walk a copy.
	std::vector<BView*> children = s->children;
	// Children are drawn after their parent and in list order, so later ones come out on top;
	// ViewAt searches the other way round to match. A child that Draw moved out of this parent is
	// skipped.
	for (BView* child : children) {
		if (ViewState::Of(child)->parent == view)
			DrawTree(child, visible);
	}
}

void WindowState::Update()
{
	// A Draw that invalidates again gets drawn in the same pass, but a view
	// that always does cannot hold the window here forever.
	for (int pass = 0; pass < 3 && !invalid.empty(); pass++) {
		Region damage;
		std::vector<IntRect> rects;
		// The list is emptied before drawing starts, so what a Draw invalidates collects in a
		// fresh list for the next pass. What is still there after the third pass waits for a later
		// Update.
		rects.swap(invalid);
		for (const IntRect& r : rects)
			damage.Include(r);
		updating = true;
		DrawTree(fTop, damage);
		updating = false;
		// Touched ignores calls while `updating` is set, so the drawn area is entered here in one
		// go.
		touched.Include(damage);
	}
}

void WindowState::Present()
{
	// A hidden window keeps its touched area, so nothing drawn while hidden is lost to a later
	// Present.
	if (touched.IsEmpty() || showLevel > 0 || server == nullptr) {
		// Nothing to show: the server may show what it holds again.
		LetGo();
		return;
	}
	// Presenting also ends the hold on server memory, which is why `holding` is cleared without
	// LetGo. The next Pixels() call asks the server again.
	server->Present(id, Pixels(), touched);
	holding = false;
	touched.MakeEmpty();
}

bool WindowState::HasPulseViews(BView* view) const
{
	// The top view belongs to the window itself, so its flag does not count, here or in Pulse
	// below.
	if ((view->Flags() & B_PULSE_NEEDED) != 0 && view != fTop)
		return true;
	for (BView* child : ViewState::Of(view)->children) {
		if (HasPulseViews(child))
			return true;
	}
	return false;
}

void WindowState::Pulse(BView* view)
{
	if ((view->Flags() & B_PULSE_NEEDED) != 0 && view != fTop)
		view->Pulse();
	// A Pulse hook may add or remove views, so the walk uses a copy and checks that each child
	// still has this parent.
	std::vector<BView*> children = ViewState::Of(view)->children;
	for (BView* child : children) {
		if (ViewState::Of(child)->parent == view)
			Pulse(child);
	}
}

}

// #pragma mark - Life

static window_look LookFor(window_type type)
{
	switch (type) {
		case B_MODAL_WINDOW:
			return B_MODAL_WINDOW_LOOK;
		case B_DOCUMENT_WINDOW:
			return B_DOCUMENT_WINDOW_LOOK;
		case B_BORDERED_WINDOW:
			return B_BORDERED_WINDOW_LOOK;
		case B_FLOATING_WINDOW:
			return B_FLOATING_WINDOW_LOOK;
		default:
			return B_TITLED_WINDOW_LOOK;
	}
}

static window_feel FeelFor(window_type type)
{
	switch (type) {
		case B_MODAL_WINDOW:
			return B_MODAL_APP_WINDOW_FEEL;
		case B_FLOATING_WINDOW:
			return B_FLOATING_APP_WINDOW_FEEL;
		// Document and bordered windows differ from titled ones in look only; all of them get the
		// normal feel.
		default:
			return B_NORMAL_WINDOW_FEEL;
	}
}

BWindow::BWindow(
	BRect frame, const char* title, window_type type, uint32 flags, uint32 workspaces)
	: BLooper(title), fState(new WindowState(this))
{
	// Only this constructor records a type. The other one is given look and feel directly and
	// leaves the type at its initial value.
	fState->type = type;
	_Init(frame, title, LookFor(type), FeelFor(type), flags, workspaces);
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel,
	uint32 flags, uint32 workspaces)
	: BLooper(title), fState(new WindowState(this))
{
	_Init(frame, title, look, feel, flags, workspaces);
}

void BWindow::_Init(BRect frame, const char* title, window_look look, window_feel feel,
	uint32 flags, uint32 workspaces)
{
	WindowState* s = fState;
	s->frame = frame;
	s->title = title != nullptr ? title : "";
	s->look = look;
	s->feel = feel;
	s->flags = flags;
	s->workspaces = workspaces;
	// The first window brings the display up; the fonts load meanwhile.
	if (DisplayServer::Running() == nullptr)
		font_engine_warm_up();
	s->server = DisplayServer::Default();

	BView* top = new BView(frame.OffsetToCopy(0, 0), "top view", B_FOLLOW_ALL_SIDES, 0);
	s->SetTop(top);
	// The top view is attached before the buffer is sized and before the server hears of the
	// window, so the tree is in place when the first event or update arrives.
	ViewState::Of(top)->Attach(s);
	s->SizeBuffer();

	lumo::WindowParams params;
	params.frame = frame;
	params.title = s->title;
	params.look = look;
	params.feel = feel;
	params.flags = flags;
	// The server gets a pointer to the state as well as the parameters, and the id it returns
	// names the window in later calls to it.
	s->id = s->server->AddWindow(s, params);
	s->nextPulse = PulseAfter(system_time(), s->pulseRate);

	if (be_app != nullptr)
		be_app->AddWindow(this, this);
}

BWindow::~BWindow()
{
	WindowState* s = fState;
	BView* top = s->Top();
	// The views go first, while the window they leave is still whole.
	std::vector<BView*> children = ViewState::Of(top)->children;
	for (BView* child : children) {
		top->RemoveChild(child);
		delete child;
	}
	ViewState::Of(top)->Detach();
	delete top;
	s->SetTop(nullptr);
	// The server was given the state's address in _Init, so it has to drop the window before the
	// state is deleted.
	s->server->RemoveWindow(s->id);
	if (be_app != nullptr)
		be_app->RemoveWindow(this);
	delete s;
	fState = nullptr;
}

void BWindow::Quit()
{
	// Hiding comes first because it needs the state; after BLooper::Quit the window may be gone,
	// so nothing may follow that call.
	fState->server->SetVisible(fState->id, false);
	BLooper::Quit();
}

bool BWindow::QuitRequested()
{
	return true;
}

// #pragma mark - Messages

static BView* ViewAt(BView* view, BPoint where)
{
	// `where` is in the parent's coordinates.
	ViewState* s = ViewState::Of(view);
	// `where` and the view's frame share the parent's coordinates. A miss here rules out the
	// children too, so a child reaching beyond its parent cannot be hit there.
	if (s->hideLevel > 0 || !s->frame.Contains(where))
		return nullptr;
	BPoint local = view->ConvertFromParent(where);
	// Backwards, since the last child is drawn last and lies on top.
	for (auto it = s->children.rbegin(); it != s->children.rend(); ++it) {
		if (BView* found = ViewAt(*it, local))
			return found;
	}
	return view;
}

static BPoint WindowToView(BView* view, BPoint where)
{
	return where - ViewState::Of(view)->HostOffset();
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	WindowState* s = fState;
	// Messages aimed at a particular handler skip all the window's own treatment below.
	if (handler != nullptr && handler != this) {
		BLooper::DispatchMessage(message, handler);
		return;
	}
	switch (message->what) {
		case kUpdateMessage:
			// Nothing is drawn here. The message only has to pass through the loop, because
			// DispatchFinished does the drawing after it.
			s->updateRequested = false;
			return;
		case lumo::kPresentAllMessage:
			s->touched.Include(s->BoundsRect());
			s->Present();
			return;
		case B_KEY_DOWN:
			_KeyDown(message);
			return;
		case B_KEY_UP: {
			const char* bytes = nullptr;
			if (message->FindString("bytes", &bytes) == B_OK && s->focus != nullptr)
				s->focus->KeyUp(bytes, int32(std::strlen(bytes)));
			return;
		}
		case B_MOUSE_DOWN:
		case B_MOUSE_UP:
		case B_MOUSE_MOVED:
			_Mouse(message);
			return;
		case B_MOUSE_WHEEL_CHANGED: {
			BPoint where;
			uint32 buttons;
			// The pointer position is asked from the server, not read from the message. With no
			// view under it, the wheel goes to the focus view.
			s->GetMouse(&where, &buttons);
			BView* view = FindView(where);
			if (view == nullptr)
				view = s->focus;
			if (view != nullptr)
				view->MessageReceived(message);
			return;
		}
		case B_WINDOW_RESIZED: {
			float width = Bounds().Width();
			float height = Bounds().Height();
			// The user cannot size a window that is not resizable.
			if (!message->HasBool(kFromSelfField) && (s->flags & B_NOT_RESIZABLE) == 0) {
				// Both values start as the current size, so a field absent from the message leaves
				// that side as it is.
				message->FindFloat("width", &width);
				message->FindFloat("height", &height);
				_ApplySize(width, height);
			}
			// Reports the size now in force, which the size limits may have made different from
			// the one asked for.
			FrameResized(Bounds().Width(), Bounds().Height());
			return;
		}
		case B_WINDOW_MOVED: {
			if (!message->HasBool(kFromSelfField)) {
				BPoint where;
				if (message->FindPoint("where", &where) == B_OK) {
					s->frame.OffsetTo(where);
					s->server->SetFrame(s->id, s->frame);
				}
			}
			FrameMoved(s->frame.LeftTop());
			return;
		}
		case B_WINDOW_ACTIVATED: {
			bool active = false;
			message->FindBool("active", &active);
			// A repeated notice of the same state is dropped, so the hook runs on changes only.
			if (active == s->active)
				return;
			s->active = active;
			WindowActivated(active);
			return;
		}
		case B_ZOOM:
			Zoom();
			return;
		case B_QUIT_REQUESTED:
			if (QuitRequested()) {
				// The application is told before Quit(), since the window and its state may not
				// exist afterwards.
				if ((s->flags & B_QUIT_ON_WINDOW_CLOSE) != 0 && be_app != nullptr)
					be_app->PostMessage(B_QUIT_REQUESTED);
				Quit();
			}
			return;
		case B_SIMPLE_DATA:
		case B_MIME_DATA: {
			BPoint where;
			// A message carrying a drop point goes to the view there, or to the window where no
			// child view lies. Without that field it is dispatched like any other.
			if (message->FindPoint(lumo::kDropPointField, &where) == B_OK) {
				BView* view = FindView(where);
				BLooper::DispatchMessage(message, view != nullptr ? static_cast<BHandler*>(view)
																  : this);
				return;
			}
			break;
		}
		default:
			break;
	}
	BLooper::DispatchMessage(message, handler);
}

void BWindow::_KeyDown(BMessage* message)
{
	WindowState* s = fState;
	const char* bytes = nullptr;
	if (message->FindString("bytes", &bytes) != B_OK || bytes == nullptr || bytes[0] == '\0')
		return;
	int32 length = int32(std::strlen(bytes));
	int32 modifiers = 0;
	message->FindInt32("modifiers", &modifiers);

	if ((modifiers & B_COMMAND_KEY) != 0 && length == 1) {
		int32 raw = 0;
		uint32 key = uint8(bytes[0]);
		// The raw character, when it is plain ASCII, takes the place of the typed byte. A raw 'S'
		// (0x53) is then lowered to 's' (0x73), the form HandleShortcut expects.
		if (message->FindInt32("raw_char", &raw) == B_OK && raw > 0 && raw < 0x80)
			key = uint32(raw);
		if (key < 0x80)
			key = uint32(std::tolower(int(key)));
		if (HandleShortcut(key, uint32(modifiers)))
			return;
	}
	// Enter goes to the default button even when another view has the focus. A hidden button is
	// passed over and the focus view gets the key.
	if (length == 1 && bytes[0] == B_ENTER && s->defaultButton != nullptr) {
		BView* button = s->defaultButton;
		if (!button->IsHidden()) {
			button->KeyDown(bytes, length);
			return;
		}
	}
	// With a focus view, Tab is that view's business; only without one does the window move the
	// focus itself, backwards with Shift.
	if (s->focus != nullptr)
		s->focus->KeyDown(bytes, length);
	else if (length == 1 && bytes[0] == B_TAB)
		NavigateFocus((modifiers & B_SHIFT_KEY) == 0);
}

void BWindow::_Mouse(BMessage* message)
{
	WindowState* s = fState;
	BPoint where;
	if (message->FindPoint("where", &where) != B_OK)
		return;
	int32 buttons = 0;
	message->FindInt32("buttons", &buttons);
	BView* under = FindView(where);

	switch (message->what) {
		case B_MOUSE_DOWN: {
			// A press anywhere but on the menu bar closes its open menu, also where no view is
			// hit. The press still goes on to the view under it.
			if (BMenuBar* bar = s->keyMenuBar) {
				if (bar->OpenMenu() != nullptr && under != static_cast<BView*>(bar))
					bar->CloseMenus();
			}
			if (under == nullptr)
				return;
			// The pressed view gets the moves and the release until the button is up, even when
			// the pointer leaves it.
			s->captureView = under;
			s->captureInside = true;
			s->mouseView = under;
			BPoint local = WindowToView(under, where);
			message->AddPoint("be:view_where", local);
			under->MouseDown(local);
			return;
		}
		case B_MOUSE_UP: {
			// The release goes to the view that took the press, wherever the pointer is now. The
			// capture ends before the hook runs, so code called from MouseUp already finds it
			// released.
			BView* target = s->captureView != nullptr ? s->captureView : under;
			s->captureView = nullptr;
			if (target == nullptr)
				return;
			BPoint local = WindowToView(target, where);
			message->AddPoint("be:view_where", local);
			target->MouseUp(local);
			return;
		}
		case B_MOUSE_MOVED: {
			if (s->captureView != nullptr && buttons != 0) {
				BView* target = s->captureView;
				bool inside = under == target;
				// Compares where the pointer was at the last move with where it is now. Dragging
				// out of the view and back gives B_EXITED_VIEW, then B_OUTSIDE_VIEW for moves
				// outside, then B_ENTERED_VIEW.
				uint32 transit = inside ? (s->captureInside ? B_INSIDE_VIEW : B_ENTERED_VIEW)
										: (s->captureInside ? B_EXITED_VIEW : B_OUTSIDE_VIEW);
				s->captureInside = inside;
				BPoint local = WindowToView(target, where);
				message->AddPoint("be:view_where", local);
				target->MouseMoved(local, transit, nullptr);
				return;
			}
			// A move without buttons ends a capture still left over, so that a later drag does not
			// go to an old view.
			if (buttons == 0)
				s->captureView = nullptr;
			if (under != s->mouseView) {
				BView* left = s->mouseView;
				// Set before the exit hook runs: if that hook removes the view about to be
				// entered, ViewDetached clears this field and the check below skips it.
				s->mouseView = under;
				if (left != nullptr)
					left->MouseMoved(WindowToView(left, where), B_EXITED_VIEW, nullptr);
				// The exit may have changed the tree.
				if (under != nullptr && s->mouseView == under)
					under->MouseMoved(WindowToView(under, where), B_ENTERED_VIEW, nullptr);
			} else if (under != nullptr) {
				under->MouseMoved(WindowToView(under, where), B_INSIDE_VIEW, nullptr);
			}
			return;
		}
	}
}

void BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BWindow::FrameResized(float, float) {}

void BWindow::FrameMoved(BPoint) {}

void BWindow::WindowActivated(bool active)
{
	// The views are gathered before any hook is called, so a hook that changes the tree does not
	// disturb the walk. The top view is left out.
	std::vector<BView*> views;
	std::vector<BView*> pending{fState->Top()};
	while (!pending.empty()) {
		BView* view = pending.back();
		pending.pop_back();
		if (view != fState->Top())
			views.push_back(view);
		for (BView* child : ViewState::Of(view)->children)
			pending.push_back(child);
	}
	for (BView* view : views)
		view->WindowActivated(active);
}

void BWindow::Zoom() {}

void BWindow::DispatchFinished()
{
	// Update comes first, so what it draws goes out in the Present right after it.
	fState->Update();
	fState->Present();
}

bigtime_t BWindow::NextWakeupTime()
{
	WindowState* s = fState;
	// Without a rate or a view that wants pulses, the loop is given no time to wake for.
	if (s->pulseRate <= 0 || !s->HasPulseViews(s->Top()))
		return B_INFINITE_TIMEOUT;
	return s->nextPulse;
}

void BWindow::WakeUp()
{
	WindowState* s = fState;
	if (s->pulseRate <= 0)
		return;
	bigtime_t now = system_time();
	// The loop can wake before the pulse is due; then nothing changes.
	if (s->nextPulse == B_INFINITE_TIMEOUT || now < s->nextPulse)
		return;
	// With a rate of 500000 and a pulse due at 1000000, waking at 1000200 sets the next to
	// 1500000. Waking at 2700000 finds 1500000 already past, so it becomes 3200000 and the missed
	// pulses are dropped. The time is set before the hooks run, so a Pulse that changes the rate
	// keeps its new interval.
	s->nextPulse = PulseAfter(s->nextPulse, s->pulseRate);
	// A late wake-up pulses once; the rhythm stays on the interval.
	if (s->nextPulse <= now)
		s->nextPulse = PulseAfter(now, s->pulseRate);
	s->Pulse(s->Top());
}

// #pragma mark - Showing

void BWindow::Show()
{
	// Callers need not hold the lock: the window takes it itself.
	if (!Lock())
		return;
	WindowState* s = fState;
	if (!s->running) {
		s->running = true;
		s->nextPulse = PulseAfter(system_time(), s->pulseRate);
		if (Run() < B_OK) {
			// No thread can be had for it: rather than a window on the
			// screen that never answers, it stays hidden and not running,
			// and a later Show() tries again.
			s->running = false;
			Unlock();
			return;
		}
	}
	// Only the step to exactly 0 shows the window. A second Show() goes to -1, and Hide() then has
	// to count up through 0 to 1 before the window disappears.
	s->showLevel--;
	if (s->showLevel == 0) {
		// Present does nothing with an empty area, so the whole window is marked, even if all of
		// it was drawn while hidden.
		s->touched.Include(s->BoundsRect());
		// Dialogs, alerts, panels and menus belong to the window they were
		// opened from: the window manager keeps them over it and places
		// them there. That is the window whose thread shows them, or else
		// the one in front. Document windows stand on their own.
		if (s->look != B_DOCUMENT_WINDOW_LOOK) {
			BWindow* opener
				= dynamic_cast<BWindow*>(BLooper::LooperForThread(find_thread(nullptr)));
			s->server->SetParent(s->id,
				opener != nullptr && opener != this ? opener->fState->id
													: DisplayServer::kFrontWindow);
		}
		s->server->SetVisible(s->id, true);
		s->RequestUpdate();
	}
	Unlock();
}

void BWindow::Hide()
{
	if (!Lock())
		return;
	WindowState* s = fState;
	s->showLevel++;
	if (s->showLevel == 1)
		s->server->SetVisible(s->id, false);
	Unlock();
}

bool BWindow::IsHidden() const
{
	return fState->showLevel > 0;
}

void BWindow::Activate(bool active)
{
	if (active && !IsHidden())
		fState->server->Activate(fState->id);
}

bool BWindow::IsActive() const
{
	return fState->active;
}

// #pragma mark - Geometry

BRect BWindow::Frame() const
{
	return fState->frame;
}

BRect BWindow::Bounds() const
{
	return fState->frame.OffsetToCopy(0, 0);
}

void BWindow::MoveTo(BPoint where)
{
	WindowState* s = fState;
	// Moving to the same place sends no message, so FrameMoved is not called for it.
	if (where == s->frame.LeftTop())
		return;
	// The frame changes at once, while FrameMoved follows later by message. The mark in it keeps
	// DispatchMessage from applying the position again.
	s->frame.OffsetTo(where);
	s->server->SetFrame(s->id, s->frame);
	BMessage moved(B_WINDOW_MOVED);
	moved.AddPoint("where", where);
	moved.AddBool(kFromSelfField, true);
	PostMessage(&moved);
}

void BWindow::MoveTo(float x, float y)
{
	MoveTo(BPoint(x, y));
}

void BWindow::MoveBy(float dx, float dy)
{
	MoveTo(fState->frame.LeftTop() + BPoint(dx, dy));
}

void BWindow::_ApplySize(float width, float height)
{
	WindowState* s = fState;
	// std::clamp needs its upper bound no lower than its lower one, so a maximum below the minimum
	// is raised to it: with a minimum of 200 and a maximum of 100, the width becomes 200.
	width = std::clamp(width, s->minWidth, std::max(s->minWidth, s->maxWidth));
	height = std::clamp(height, s->minHeight, std::max(s->minHeight, s->maxHeight));
	float dx = width - s->frame.Width();
	float dy = height - s->frame.Height();
	if (dx == 0 && dy == 0)
		return;
	s->frame.right += dx;
	s->frame.bottom += dy;
	// Comes before the views are resized, so that what they draw or invalidate on the way meets
	// the new pixel size.
	s->SizeBuffer();
	s->Top()->ResizeBy(dx, dy);
	s->server->SetFrame(s->id, s->frame);
}

void BWindow::ResizeTo(float width, float height)
{
	BRect before = Bounds();
	_ApplySize(width, height);
	// The limits may have undone the request entirely, so the sizes are compared after _ApplySize,
	// and the message carries the size that resulted.
	if (Bounds() == before)
		return;
	BMessage resized(B_WINDOW_RESIZED);
	resized.AddFloat("width", Bounds().Width());
	resized.AddFloat("height", Bounds().Height());
	resized.AddBool(kFromSelfField, true);
	PostMessage(&resized);
}

void BWindow::ResizeBy(float dx, float dy)
{
	ResizeTo(Bounds().Width() + dx, Bounds().Height() + dy);
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	WindowState* s = fState;
	// Only stores the limits; the present size is not adjusted until something next asks for a
	// resize.
	s->minWidth = std::max(0.0f, minWidth);
	s->maxWidth = maxWidth;
	s->minHeight = std::max(0.0f, minHeight);
	s->maxHeight = maxHeight;
	s->server->SetSizeLimits(s->id, minWidth, maxWidth, minHeight, maxHeight);
}

void BWindow::GetSizeLimits(
	float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const
{
	if (minWidth != nullptr)
		*minWidth = fState->minWidth;
	if (maxWidth != nullptr)
		*maxWidth = fState->maxWidth;
	if (minHeight != nullptr)
		*minHeight = fState->minHeight;
	if (maxHeight != nullptr)
		*maxHeight = fState->maxHeight;
}

void BWindow::ConvertToScreen(BPoint* point) const
{
	*point += fState->frame.LeftTop();
}

BPoint BWindow::ConvertToScreen(BPoint point) const
{
	// Frame and screen share one system: in a window at (100, 50), the point (10, 10) is (110, 60)
	// on the screen.
	return point + fState->frame.LeftTop();
}

void BWindow::ConvertToScreen(BRect* rect) const
{
	rect->OffsetBy(fState->frame.LeftTop());
}

BRect BWindow::ConvertToScreen(BRect rect) const
{
	return rect.OffsetByCopy(fState->frame.LeftTop());
}

void BWindow::ConvertFromScreen(BPoint* point) const
{
	*point -= fState->frame.LeftTop();
}

BPoint BWindow::ConvertFromScreen(BPoint point) const
{
	return point - fState->frame.LeftTop();
}

void BWindow::ConvertFromScreen(BRect* rect) const
{
	rect->OffsetBy(-fState->frame.LeftTop());
}

BRect BWindow::ConvertFromScreen(BRect rect) const
{
	return rect.OffsetByCopy(-fState->frame.LeftTop());
}

// #pragma mark - Appearance

void BWindow::SetTitle(const char* title)
{
	fState->title = title != nullptr ? title : "";
	// The looper's name follows the title.
	SetName(fState->title.c_str());
	fState->server->SetTitle(fState->id, fState->title.c_str());
}

const char* BWindow::Title() const
{
	return fState->title.c_str();
}

static void SendStyle(WindowState* s)
{
	// Look, feel and flags go to the server together, so a setter stores its new value before
	// calling this.
	s->server->SetStyle(s->id, s->look, s->feel, s->flags);
}

status_t BWindow::SetLook(window_look look)
{
	fState->look = look;
	SendStyle(fState);
	return B_OK;
}

window_look BWindow::Look() const
{
	return fState->look;
}

status_t BWindow::SetFeel(window_feel feel)
{
	fState->feel = feel;
	SendStyle(fState);
	return B_OK;
}

window_feel BWindow::Feel() const
{
	return fState->feel;
}

status_t BWindow::SetType(window_type type)
{
	fState->type = type;
	// Replaces whatever SetLook and SetFeel had chosen before.
	fState->look = LookFor(type);
	fState->feel = FeelFor(type);
	SendStyle(fState);
	return B_OK;
}

window_type BWindow::Type() const
{
	return fState->type;
}

status_t BWindow::SetFlags(uint32 flags)
{
	fState->flags = flags;
	SendStyle(fState);
	return B_OK;
}

uint32 BWindow::Flags() const
{
	return fState->flags;
}

void BWindow::SetWorkspaces(uint32 workspaces)
{
	fState->workspaces = workspaces;
}

uint32 BWindow::Workspaces() const
{
	return fState->workspaces;
}

// #pragma mark - Pulse

void BWindow::SetPulseRate(bigtime_t rate)
{
	if (!Lock())
		return;
	fState->pulseRate = rate;
	fState->nextPulse = PulseAfter(system_time(), rate);
	Unlock();
	// The loop may be asleep until the old due time. Waking it makes it ask NextWakeupTime again,
	// and this is done after the lock is given back.
	WakeLoop();
}

bigtime_t BWindow::PulseRate() const
{
	return fState->pulseRate;
}

// #pragma mark - Views

void BWindow::AddChild(BView* child, BView* before)
{
	fState->Top()->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
	return fState->Top()->RemoveChild(child);
}

int32 BWindow::CountChildren() const
{
	return fState->Top()->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const
{
	return fState->Top()->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const
{
	return fState->Top()->FindView(name);
}

BView* BWindow::FindView(BPoint point) const
{
	BView* top = fState->Top();
	BView* found = ViewAt(top, point);
	// The top view is the window's own, so a point that hits nothing else counts as no view.
	return found == top ? nullptr : found;
}

BView* BWindow::CurrentFocus() const
{
	return fState->focus;
}

void BWindow::_SetFocus(BView* view, bool focus)
{
	WindowState* s = fState;
	if (focus) {
		if (s->focus == view)
			return;
		BView* old = s->focus;
		// The new focus is stored before the old view is told. If MakeFocus(false) calls back here
		// for the old view, it is no longer the focus and the new one is left alone.
		s->focus = view;
		if (old != nullptr)
			old->MakeFocus(false);
	} else if (s->focus == view) {
		s->focus = nullptr;
	}
}

static void Navigable(BView* view, BView* top, std::vector<BView*>& out)
{
	// Goes depth first, a view before its children, which makes the Tab order the order of the
	// tree. A hidden view leaves out its whole branch.
	ViewState* s = ViewState::Of(view);
	if (s->hideLevel > 0)
		return;
	if (view != top && (s->flags & B_NAVIGABLE) != 0)
		out.push_back(view);
	for (BView* child : s->children)
		Navigable(child, top, out);
}

void BWindow::NavigateFocus(bool forward)
{
	std::vector<BView*> views;
	Navigable(fState->Top(), fState->Top(), views);
	if (views.empty())
		return;
	// Wraps at both ends. With three views and the focus on index 0, going back gives (0 + 3 - 1)
	// % 3 = 2; adding the size first keeps the unsigned value from dropping below zero. With no
	// focus in the list, it starts at the first view, or at the last when going backwards.
	auto at = std::find(views.begin(), views.end(), fState->focus);
	size_t index;
	if (at == views.end())
		index = forward ? 0 : views.size() - 1;
	else if (forward)
		index = (size_t(at - views.begin()) + 1) % views.size();
	else
		index = (size_t(at - views.begin()) + views.size() - 1) % views.size();
	views[index]->MakeFocus(true);
}

void BWindow::UpdateIfNeeded()
{
	// Once the window has a thread, only that thread may draw here and other callers get nothing.
	// Before Run() there is none, so the caller draws itself.
	if (!fState->InWindowThread() && Thread() >= 0)
		return;
	fState->Update();
	fState->Present();
}

bool BWindow::NeedsUpdate() const
{
	return !fState->invalid.empty();
}

void BWindow::Flush() const
{
	fState->Present();
}

void BWindow::Sync() const
{
	fState->Sync();
}

void BWindow::SetDefaultButton(BButton* button)
{
	WindowState* s = fState;
	if (s->defaultButton == button)
		return;
	BButton* old = s->defaultButton;
	// Stored before either button is told, so a MakeDefault that calls back here with the new
	// button returns at the top. The IsDefault checks leave out calls that would change nothing.
	s->defaultButton = button;
	if (old != nullptr && old->IsDefault())
		old->MakeDefault(false);
	if (button != nullptr && !button->IsDefault())
		button->MakeDefault(true);
}

BButton* BWindow::DefaultButton() const
{
	return fState->defaultButton;
}

// #pragma mark - Shortcuts

static uint32 ShortcutKey(uint32 key)
{
	// Only ASCII is folded to lower case, which also keeps the argument in the range tolower
	// accepts.
	return key < 0x80 ? uint32(std::tolower(int(key))) : key;
}

// The modifiers that tell shortcuts apart. B_COMMAND_KEY is not among them, so a shortcut matches
// whether or not it was added with that bit.
static const uint32 kShortcutModifiers = B_SHIFT_KEY | B_OPTION_KEY | B_CONTROL_KEY;

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
	// Removing first keeps at most one entry for a key and its modifiers. A null message therefore
	// just removes the old shortcut.
	RemoveShortcut(key, modifiers);
	if (message == nullptr)
		return;
	fState->shortcuts.push_back({ShortcutKey(key), modifiers & kShortcutModifiers,
		std::unique_ptr<BMessage>(message), target});
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
	auto& list = fState->shortcuts;
	key = ShortcutKey(key);
	modifiers &= kShortcutModifiers;
	list.erase(std::remove_if(list.begin(), list.end(),
				   [&](const WindowState::Shortcut& s) {
					   return s.key == key && s.modifiers == modifiers;
				   }),
		list.end());
}

bool BWindow::HasShortcut(uint32 key, uint32 modifiers) const
{
	key = ShortcutKey(key);
	modifiers &= kShortcutModifiers;
	for (const WindowState::Shortcut& s : fState->shortcuts) {
		if (s.key == key && s.modifiers == modifiers)
			return true;
	}
	return false;
}

void BWindow::SetKeyMenuBar(BMenuBar* bar)
{
	fState->keyMenuBar = bar;
}

BMenuBar* BWindow::KeyMenuBar() const
{
	return fState->keyMenuBar;
}

bool BWindow::HandleShortcut(uint32 key, uint32 modifiers)
{
	// Key and modifiers are reduced the same way as in AddShortcut, or equal shortcuts would not
	// compare equal.
	key = ShortcutKey(key);
	uint32 wanted = modifiers & kShortcutModifiers;
	for (const WindowState::Shortcut& s : fState->shortcuts) {
		if (s.key == key && s.modifiers == wanted) {
			BHandler* target = s.target != nullptr ? s.target : this;
			// The message is posted to the looper the target belongs to, so it is handled there
			// and not inside this call. A target without a looper goes through the window's own
			// queue.
			BLooper* looper = target->Looper() != nullptr ? target->Looper() : this;
			looper->PostMessage(s.message.get(), target);
			return true;
		}
	}
	if (BMenuBar* bar = fState->keyMenuBar) {
		// The menu bar gets the modifiers unmasked, B_COMMAND_KEY included, and its answer decides
		// whether the key goes on to the focus view.
		return bar->InvokeShortcut(key, modifiers);
	}
	return false;
}
