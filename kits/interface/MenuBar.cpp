/*
 * Runs a strip of titles of which one at a time has its submenu open. Mouse and key handlers open
 * menus through OpenItem, which closes the previous menu, opens the new one, selects its title and
 * borrows the window's keyboard focus. CloseMenus undoes this in two steps: CloseSubmenu closes
 * the menu, then MenuClosed clears the selection and returns the focus. fOpenSubmenu is read and
 * written here under MenuLock, while selection and focus are reset only by the thread holding the
 * window's lock; other threads post a message to the bar instead.
 */
#include <MenuBar.h>

#include <cmath>

#include <Font.h>
#include <MenuItem.h>
#include <Message.h>
#include <Window.h>

#include "ControlLook.h"
#include "MenuPrivate.h"

using lumo::MenuLock;

namespace {

// Searches the whole view tree by comparing pointers and never dereferences view, so a remembered
// pointer can be tested even after its view has gone. A null argument gives false.
bool ViewInWindow(BWindow* window, BView* view)
{
	if (window == nullptr || view == nullptr)
		return false;
	for (int32 i = 0; i < window->CountChildren(); i++) {
		BView* child = window->ChildAt(i);
		if (child == view)
			return true;
		std::vector<BView*> stack{child};
		while (!stack.empty()) {
			BView* current = stack.back();
			stack.pop_back();
			for (int32 j = 0; j < current->CountChildren(); j++) {
				BView* grandchild = current->ChildAt(j);
				if (grandchild == view)
					return true;
				stack.push_back(grandchild);
			}
		}
	}
	return false;
}

} // namespace

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
	bool resizeToFit)
	: BMenu(frame, name, resizingMode, B_WILL_DRAW | B_FRAME_EVENTS, layout),
	  fResizeToFit(resizeToFit)
{
}

BMenuBar::~BMenuBar()
{
	CloseSubmenu();
}

// The submenu closes outside the menu lock.
void BMenuBar::CloseSubmenu()
{
	BMenu* open;
	{
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		open = fOpenSubmenu;
		// Emptied before Close runs, so OpenMenu already answers null to anything the closing
		// calls back into.
		fOpenSubmenu = nullptr;
	}
	if (open != nullptr)
		open->Close();
}

void BMenuBar::SetBorder(menu_bar_border border)
{
	fBorder = border;
	Invalidate();
}

menu_bar_border BMenuBar::Border() const
{
	return fBorder;
}

// Rounds the font's line height up and adds 4: ascent 9.2, descent 2.6 and leading 0.5 make 12.3,
// so the result is 17.
float BMenuBar::FittedHeight() const
{
	font_height height;
	be_plain_font->GetHeight(&height);
	return std::ceil(height.ascent + height.descent + height.leading) + 4;
}

void BMenuBar::AttachedToWindow()
{
	BMenu::AttachedToWindow();
	if (fRegisterAsKeyBar && Window() != nullptr)
		Window()->SetKeyMenuBar(this);
	if (fResizeToFit) {
		float height = FittedHeight();
		// A row keeps its width and changes only its height; other layouts take both preferred
		// dimensions.
		if (fLayout == B_ITEMS_IN_ROW)
			ResizeTo(Bounds().Width(), height);
		else {
			float width, columnHeight;
			GetPreferredSize(&width, &columnHeight);
			ResizeTo(width, columnHeight);
		}
	}
	LayoutItems();
}

void BMenuBar::DetachedFromWindow()
{
	// Done while the window can still be reached, so the borrowed focus can go back to its view.
	CloseMenus();
	if (Window() != nullptr && Window()->KeyMenuBar() == this)
		Window()->SetKeyMenuBar(nullptr);
	// Reset here as well, because MenuClosed returns early when it has to post its work to the
	// window.
	fHasFocusForMenu = false;
	fPreviousFocus = nullptr;
	BMenu::DetachedFromWindow();
}

void BMenuBar::FrameResized(float, float)
{
	LayoutItems();
	Invalidate();
}

void BMenuBar::LayoutItems()
{
	BMenu::LayoutItems();
}

void BMenuBar::Draw(BRect updateRect)
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	BRect bounds = Bounds();
	DrawItems(bounds, updateRect);
	if (fBorder == B_BORDER_FRAME) {
		rgb_color old = HighColor();
		SetHighColor(lumo::kEdgeColor);
		StrokeLine(BPoint(bounds.left, bounds.bottom), BPoint(bounds.right, bounds.bottom));
		SetHighColor(old);
	}
}

BMenu* BMenuBar::OpenMenu() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	// A menu can close without passing through CloseSubmenu, so the stored pointer alone does not
	// prove that it is open.
	return fOpenSubmenu != nullptr && fOpenSubmenu->IsOpen() ? fOpenSubmenu : nullptr;
}

bool BMenuBar::OpenItem(int32 index)
{
	BMenuItem* item = ItemAt(index);
	if (item == nullptr || item->Submenu() == nullptr || !item->IsEnabled())
		return false;
	// Closing first also returns any borrowed focus, so the view remembered below is the one from
	// before the menus and not this bar.
	CloseMenus();
	BRect frame = item->Frame();
	BPoint where = ConvertToScreen(BPoint(frame.left, Bounds().bottom + 1));
	BMenu* menu = item->Submenu();
	if (!menu->Open(where))
		return false;
	{
		// Recorded only after Open succeeded; a failed Open leaves the bar with no menu and no
		// selection.
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		fOpenSubmenu = menu;
	}
	Select(index);
	// The bar takes the keys while its menu is open, so Up, Down, Enter and
	// Escape work whichever window the desktop gives the keyboard to.
	if (Window() != nullptr && !IsFocus()) {
		fPreviousFocus = Window()->CurrentFocus();
		fHasFocusForMenu = true;
		BView::MakeFocus(true);
	}
	return true;
}

void BMenuBar::CloseMenus()
{
	CloseSubmenu();
	MenuClosed();
}

void BMenuBar::MenuClosed()
{
	// Selection and focus belong to the window, so a caller without its lock only posts
	// kMsgMenuClosed. MessageReceived then calls this method again from the window's side.
	if (Window() == nullptr || Window()->LockingThread() != find_thread(nullptr)) {
		if (Window() != nullptr)
			Window()->PostMessage(lumo::kMsgMenuClosed, this);
		return;
	}
	// By the time a posted message arrives another menu may have opened, and its title and focus
	// must be left alone.
	if (OpenMenu() != nullptr)
		return;
	Select(-1);
	if (fHasFocusForMenu) {
		// Lowered before the focus moves; otherwise MakeFocus(false) on this bar would take the
		// move for a loss of focus and call CloseMenus again.
		fHasFocusForMenu = false;
		BView* previous = fPreviousFocus;
		fPreviousFocus = nullptr;
		// If the focus has already moved on to another view, it stays there.
		if (IsFocus()) {
			if (previous != nullptr && previous != this && ViewInWindow(Window(), previous))
				previous->MakeFocus(true);
			else
				BView::MakeFocus(false);
		}
	}
}

void BMenuBar::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
	if (!focus && fHasFocusForMenu) {
		// Focus taken elsewhere: the menu goes, and nothing to give back.
		fHasFocusForMenu = false;
		fPreviousFocus = nullptr;
		// With the flag already down, MenuClosed clears the selection without pulling the focus
		// back.
		CloseMenus();
	}
}

void BMenuBar::MouseDown(BPoint where)
{
	BMenuItem* item = ItemAtPoint(where);
	fTrackedDown = false;
	if (item == nullptr) {
		CloseMenus();
		return;
	}
	int32 index = IndexOf(item);
	if (item->Submenu() != nullptr) {
		// Must be read before CloseMenus, which makes OpenMenu null. It lets a second press on the
		// same title close the menu instead of reopening it.
		bool wasOpen = OpenMenu() == item->Submenu();
		CloseMenus();
		if (!wasOpen)
			OpenItem(index);
		return;
	}
	CloseMenus();
	if (item->IsEnabled()) {
		fTrackedDown = true;
		Select(index);
	}
}

void BMenuBar::MouseMoved(BPoint where, uint32 transit, const BMessage*)
{
	BMenu* open = OpenMenu();
	if (open != nullptr && transit != B_EXITED_VIEW && transit != B_OUTSIDE_VIEW) {
		// With a menu open, pointing at another title opens that one.
		BMenuItem* item = ItemAtPoint(where);
		if (item != nullptr && item->Submenu() != nullptr && item->Submenu() != open
			&& item->IsEnabled())
			OpenItem(IndexOf(item));
		return;
	}
	if (fTrackedDown) {
		BMenuItem* item = ItemAtPoint(where);
		// Sliding off the plain items clears the highlight but keeps the tracking, so sliding back
		// selects again.
		Select(item != nullptr && item->Submenu() == nullptr ? IndexOf(item) : -1);
	}
}

void BMenuBar::MouseUp(BPoint where)
{
	if (fTrackedDown) {
		fTrackedDown = false;
		BMenuItem* item = ItemAtPoint(where);
		Select(-1);
		if (item != nullptr && item->Submenu() == nullptr && item->IsEnabled())
			ChooseItem(item);
		return;
	}
	// Pressed on a title and released over its open menu: choose there.
	BMenu* open = OpenMenu();
	BWindow* menuWindow = open != nullptr ? open->MenuWindow() : nullptr;
	if (menuWindow == nullptr)
		return;
	BPoint screen = ConvertToScreen(where);
	BRect frame = menuWindow->Frame();
	if (!frame.Contains(screen))
		return;
	// Item frames are relative to the menu, so the window's corner is subtracted: screen point
	// (130, 75) over a window at (100, 50) becomes (30, 25).
	BPoint inMenu(screen.x - frame.left, screen.y - frame.top);
	BMenuItem* item = nullptr;
	{
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		for (BMenuItem* candidate : open->fItems) {
			if (candidate->fFrame.Contains(inMenu) && !candidate->fSeparator)
				item = candidate;
		}
	}
	if (item != nullptr && item->IsEnabled() && item->Submenu() == nullptr) {
		if (open->IsRadioMode())
			item->SetMarked(true);
		CloseMenus();
		item->Invoke();
	}
}

void BMenuBar::KeyDown(const char* bytes, int32 numBytes)
{
	BMenu* open = OpenMenu();
	if (open != nullptr && numBytes == 1) {
		uint32 key = static_cast<uint8>(bytes[0]);
		if (key == B_LEFT_ARROW || key == B_RIGHT_ARROW) {
			int32 count = CountItems();
			int32 index = IndexOf(open->Superitem());
			for (int32 tried = 0; tried < count; tried++) {
				// Adding count - 1 steps left without going negative: with 4 items, left from 0
				// gives 3 and right from 3 gives 0. The loop takes at most count steps, so it ends
				// even when no other title can be opened.
				index = (index + (key == B_LEFT_ARROW ? count - 1 : 1)) % count;
				BMenuItem* item = ItemAt(index);
				if (item != nullptr && item->Submenu() != nullptr && item->IsEnabled()) {
					OpenItem(index);
					break;
				}
			}
			return;
		}
		if (key == B_ESCAPE) {
			CloseMenus();
			return;
		}
		if (open->HandleKey(key))
			return;
	}
	BMenu::KeyDown(bytes, numBytes);
}

// The result tells whether an item matched, not whether its message was delivered; the status of
// Invoke is dropped.
bool BMenuBar::InvokeShortcut(uint32 key, uint32 modifiers)
{
	BMenuItem* item = FindShortcut(key, modifiers);
	if (item == nullptr)
		return false;
	if (OpenMenu() != nullptr)
		CloseMenus();
	item->Invoke();
	return true;
}

void BMenuBar::ChooseItem(BMenuItem* item)
{
	if (item == nullptr || !item->IsEnabled())
		return;
	if (item->Submenu() != nullptr) {
		OpenItem(IndexOf(item));
		return;
	}
	CloseMenus();
	item->Invoke();
}

void BMenuBar::MessageReceived(BMessage* message)
{
	if (message->what == lumo::kMsgMenuClosed) {
		int32 step;
		// A message carrying "step" asks for the neighbouring menu and is replayed as an arrow
		// key: negative goes left, anything else right.
		if (message->FindInt32("step", &step) == B_OK) {
			char key = step < 0 ? B_LEFT_ARROW : B_RIGHT_ARROW;
			KeyDown(&key, 1);
			return;
		}
		MenuClosed();
		return;
	}
	BMenu::MessageReceived(message);
}
