/*
 * Keeps an ordered list of menu items, computes their frames, draws them, and turns mouse and keys
 * into a highlighted or chosen item. One recursive lock, MenuLock(), guards the item lists, links,
 * flags and window pointers, because several threads reach them. Calls that set a label, post a
 * message or start a redraw wait until a method's own lock scope has ended. Open() puts the view
 * into a window of its own; Close() clears the state at once but only posts that window's quit, so
 * the view may stay attached for a while. Choosing an item closes the open menus first and then
 * invokes it.
 */
#include <Menu.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include <AppDefs.h>
#include <Font.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <Messenger.h>
#include <Screen.h>
#include <Window.h>

#include "ControlLook.h"
#include "MenuPrivate.h"

namespace {

// These are the horizontal parts of a row in a column menu; LayoutItems() adds up the ones in use
// to get the width shared by the whole column.
const float kMarkMargin = 20;
const float kRightMargin = 10;
const float kShortcutGap = 24;
const float kSubmenuArrow = 14;
const float kSeparatorHeight = 8;

// Rounding up keeps rows on whole coordinates when they are stacked.
float FontLineHeight()
{
	font_height height;
	be_plain_font->GetHeight(&height);
	return std::ceil(height.ascent + height.descent + height.leading);
}

// Decides what the arrow keys may stop on and what may be chosen. Null is accepted so that callers
// can pass the result of ItemAt() or ItemAtPoint() unchecked.
bool Consumable(BMenuItem* item)
{
	return item != nullptr && item->IsEnabled() && dynamic_cast<BSeparatorItem*>(item) == nullptr;
}

} // namespace

using lumo::MenuLock;

// The 10 by 10 frame is only a placeholder: Open() resizes the view to its preferred size before
// showing it.
BMenu::BMenu(const char* name, menu_layout layout)
	: BView(BRect(0, 0, 10, 10), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
	  fLayout(layout)
{
	SetViewColor(lumo::kPanelColor);
	SetLowColor(lumo::kPanelColor);
	SetHighColor(lumo::kTextColor);
}

BMenu::BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
	menu_layout layout)
	: BView(frame, name, resizingMode, flags), fLayout(layout)
{
	SetViewColor(lumo::kPanelColor);
	SetLowColor(lumo::kPanelColor);
	SetHighColor(lumo::kTextColor);
}

// The order matters: close the menu, take the view out of the window that may still hold it, and
// only then delete the items, so that window cannot draw or track a menu that is half gone.
BMenu::~BMenu()
{
	BMessenger lastWindow;
	{
		// The messenger is copied under the lock because Open() writes it under the same lock.
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		lastWindow = fLastMenuWindow;
	}
	Close();
	// That window may still hold the view until it handles its quit. Its
	// own thread detaches the view then, so the view's window is read only
	// under its lock; the messenger fails cleanly once the window is gone.
	if (lastWindow.LockTarget()) {
		BLooper* looper = nullptr;
		lastWindow.Target(&looper);
		// The cast holds because Open() is the one place that sets this messenger, and it does so
		// with a MenuWindow.
		auto* window = static_cast<lumo::MenuWindow*>(looper);
		if (window->Menu() == this)
			window->ForgetMenu();
		if (Window() == window)
			window->RemoveChild(this);
		window->Unlock();
	}
	std::vector<BMenuItem*> items;
	{
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		// The list is emptied and the back pointers are cleared under the lock; the deletes follow
		// outside it, when the items no longer refer to this menu.
		items.swap(fItems);
		for (BMenuItem* item : items)
			item->fMenu = nullptr;
	}
	for (BMenuItem* item : items)
		delete item;
}

bool BMenu::AddItem(BMenuItem* item)
{
	return AddItem(item, CountItems());
}

// An index from 0 up to and including the item count is valid; the count itself appends. On
// failure nothing has changed and the caller still owns the item.
bool BMenu::AddItem(BMenuItem* item, int32 index)
{
	if (item == nullptr)
		return false;
	std::string label;
	bool rename = false;
	{
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		if (item->fMenu != nullptr || index < 0 || index > static_cast<int32>(fItems.size()))
			return false;
		fItems.insert(fItems.begin() + index, item);
		item->fMenu = this;
		// The link upwards is made here, when the item joins a menu, and Supermenu(),
		// OwnerWindow() and CloseRoot() climb along it.
		if (item->fSubmenu != nullptr)
			item->fSubmenu->fSuperitem = item;
		// An item may arrive already marked, so the radio rule is applied at once and the
		// newcomer's mark wins over an older one.
		if (item->fMarked)
			rename = MarkChanged(item, &label);
	}
	// MarkChanged() returns true only with a superitem present, so no null check is needed here.
	if (rename)
		fSuperitem->SetLabel(label.c_str());
	ItemChanged(item);
	return true;
}

bool BMenu::AddItem(BMenu* submenu)
{
	return AddItem(submenu, CountItems());
}

bool BMenu::AddItem(BMenu* submenu, int32 index)
{
	if (submenu == nullptr || submenu->fSuperitem != nullptr)
		return false;
	BMenuItem* item = new BMenuItem(submenu);
	if (!AddItem(item, index)) {
		// The submenu is unhooked before the item is deleted, so the caller keeps it when the
		// insertion fails.
		item->fSubmenu = nullptr;
		delete item;
		return false;
	}
	return true;
}

bool BMenu::AddSeparatorItem()
{
	return AddItem(new BSeparatorItem());
}

bool BMenu::RemoveItem(BMenuItem* item)
{
	{
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		auto it = std::find(fItems.begin(), fItems.end(), item);
		if (it == fItems.end())
			return false;
		int32 index = static_cast<int32>(it - fItems.begin());
		// The highlight follows its item: with item 3 selected, removing item 1 makes the
		// selection 2, and removing item 3 itself makes it -1. Without this Select() would clear
		// the flag of the wrong item.
		if (fSelected == index)
			fSelected = -1;
		else if (fSelected > index)
			fSelected--;
		fItems.erase(it);
		item->fMenu = nullptr;
		item->fSelected = false;
	}
	// A submenu that is open would otherwise stay on the screen with no item leading to it.
	if (item->fSubmenu != nullptr)
		item->fSubmenu->Close();
	RequestRedraw();
	return true;
}

BMenuItem* BMenu::RemoveItem(int32 index)
{
	BMenuItem* item = ItemAt(index);
	if (item != nullptr && RemoveItem(item))
		return item;
	return nullptr;
}

bool BMenu::RemoveItem(BMenu* submenu)
{
	int32 index = IndexOf(submenu);
	if (index < 0)
		return false;
	BMenuItem* item = RemoveItem(index);
	if (item == nullptr)
		return false;
	// The submenu stays with the caller; the item that held it goes.
	item->fSubmenu = nullptr;
	submenu->fSuperitem = nullptr;
	delete item;
	return true;
}

bool BMenu::RemoveItems(int32 index, int32 count, bool deleteItems)
{
	if (index < 0 || count < 0 || index + count > CountItems())
		return false;
	for (int32 i = 0; i < count; i++) {
		// The same index is used each time because later items move down: RemoveItems(2, 3) takes
		// out what were items 2, 3 and 4. Without deleteItems the pointers are not handed back, so
		// the caller must already have them.
		BMenuItem* item = RemoveItem(index);
		if (deleteItems)
			delete item;
	}
	return true;
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	if (index < 0 || index >= static_cast<int32>(fItems.size()))
		return nullptr;
	return fItems[index];
}

BMenu* BMenu::SubmenuAt(int32 index) const
{
	BMenuItem* item = ItemAt(index);
	return item != nullptr ? item->Submenu() : nullptr;
}

int32 BMenu::CountItems() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	return static_cast<int32>(fItems.size());
}

int32 BMenu::IndexOf(BMenuItem* item) const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	auto it = std::find(fItems.begin(), fItems.end(), item);
	return it == fItems.end() ? -1 : static_cast<int32>(it - fItems.begin());
}

int32 BMenu::IndexOf(BMenu* submenu) const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	for (size_t i = 0; i < fItems.size(); i++) {
		if (fItems[i]->fSubmenu == submenu)
			return static_cast<int32>(i);
	}
	return -1;
}

// Searches depth first: an item's submenu is searched before the next item. The label must match
// exactly, including case. The recursion takes the lock again, which works because the mutex is
// recursive.
BMenuItem* BMenu::FindItem(const char* label) const
{
	if (label == nullptr)
		return nullptr;
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	for (BMenuItem* item : fItems) {
		if (item->fLabel == label)
			return item;
		if (item->fSubmenu != nullptr) {
			if (BMenuItem* found = item->fSubmenu->FindItem(label))
				return found;
		}
	}
	return nullptr;
}

BMenuItem* BMenu::FindItem(uint32 command) const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	for (BMenuItem* item : fItems) {
		// The message is checked first, so an item without one cannot match a command.
		if (item->Message() != nullptr && item->Command() == command)
			return item;
		if (item->fSubmenu != nullptr) {
			if (BMenuItem* found = item->fSubmenu->FindItem(command))
				return found;
		}
	}
	return nullptr;
}

// A failure does not stop the loop: the remaining items still get the target, and the last failure
// is returned. An empty menu gives B_OK.
status_t BMenu::SetTargetForItems(BHandler* target)
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	status_t result = B_OK;
	for (BMenuItem* item : fItems) {
		status_t status = item->SetTarget(target);
		if (status != B_OK)
			result = status;
	}
	return result;
}

status_t BMenu::SetTargetForItems(BMessenger messenger)
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	status_t result = B_OK;
	for (BMenuItem* item : fItems) {
		status_t status = item->SetTarget(messenger);
		if (status != B_OK)
			result = status;
	}
	return result;
}

void BMenu::SetEnabled(bool enabled)
{
	{
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		if (enabled == fEnabled)
			return;
		fEnabled = enabled;
	}
	if (fSuperitem != nullptr)
		fSuperitem->SetEnabled(enabled);
	RequestRedraw();
}

// A menu counts as enabled only if the menus above it are enabled too, so disabling a menu bar
// disables what hangs below it without touching the flags there.
bool BMenu::IsEnabled() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	if (!fEnabled)
		return false;
	if (fSuperitem != nullptr && fSuperitem->fMenu != nullptr)
		return fSuperitem->fMenu->IsEnabled();
	return true;
}

void BMenu::SetRadioMode(bool on)
{
	std::string label;
	bool rename = false;
	{
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		fRadioMode = on;
		// Taking the label from the marked item relies on there being a single mark, so it ends
		// together with radio mode.
		if (!on)
			fLabelFromMarked = false;
		// Keep at most one mark: the first marked item wins.
		BMenuItem* marked = on ? FindMarked() : nullptr;
		if (marked != nullptr)
			rename = MarkChanged(marked, &label);
	}
	if (rename)
		fSuperitem->SetLabel(label.c_str());
	RequestRedraw();
}

bool BMenu::IsRadioMode() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	return fRadioMode;
}

void BMenu::SetLabelFromMarked(bool on)
{
	BMenuItem* marked = nullptr;
	{
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		fLabelFromMarked = on;
		if (on)
			fRadioMode = true;
		marked = FindMarked();
	}
	if (on && marked != nullptr && fSuperitem != nullptr)
		fSuperitem->SetLabel(marked->Label());
}

bool BMenu::IsLabelFromMarked() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	return fLabelFromMarked;
}

BMenuItem* BMenu::FindMarked() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	for (BMenuItem* item : fItems) {
		if (item->fMarked)
			return item;
	}
	return nullptr;
}

BMenu* BMenu::Supermenu() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	return fSuperitem != nullptr ? fSuperitem->fMenu : nullptr;
}

BMenuItem* BMenu::Superitem() const
{
	return fSuperitem;
}

menu_layout BMenu::Layout() const
{
	return fLayout;
}

// Clears the other marks directly in their fields. The label is copied out instead of being set
// here because callers hold the lock; they call SetLabel() after releasing it.
bool BMenu::MarkChanged(BMenuItem* item, std::string* label)
{
	if (item->fMarked && fRadioMode) {
		for (BMenuItem* other : fItems) {
			if (other != item && other->fMarked)
				other->fMarked = false;
		}
	}
	if (item->fMarked && fLabelFromMarked && fSuperitem != nullptr) {
		*label = item->fLabel;
		return true;
	}
	return false;
}

void BMenu::SetItemFrame(BMenuItem* item, BRect frame)
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	item->fFrame = frame;
}

void BMenu::ItemChanged(BMenuItem*)
{
	RequestRedraw();
}

// Frames and drawing belong to the window's thread. If the caller holds the window's lock the work
// is done directly; otherwise a message has MessageReceived() do the same there. Without a window
// nothing is needed, as AttachedToWindow() lays the items out later.
void BMenu::RequestRedraw()
{
	BWindow* window = Window();
	if (window == nullptr)
		return;
	if (window->LockingThread() == find_thread(nullptr)) {
		LayoutItems();
		Invalidate();
	} else {
		BMessage message(lumo::kMsgMenuRedraw);
		window->PostMessage(&message, this);
	}
}

// Lays out a row for B_ITEMS_IN_ROW and a column for any other layout. Right and bottom edges are
// inclusive, hence the many subtractions of 1.
void BMenu::LayoutItems()
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	float lineHeight = FontLineHeight();
	if (fLayout == B_ITEMS_IN_ROW) {
		float x = 2;
		float bottom = std::max(Bounds().Height(), lineHeight + 4);
		for (BMenuItem* item : fItems) {
			float width = 0, height = 0;
			item->GetContentSize(&width, &height);
			// Each title gets 16 units beyond its content. Contents 30 and 40 wide give frames
			// from 2 to 47 and from 48 to 103, and a preferred width of 105.
			item->fFrame = BRect(x, 0, x + std::ceil(width) + 16 - 1, bottom - 1);
			x = item->fFrame.right + 1;
		}
		fPreferredWidth = x + 1;
		fPreferredHeight = lineHeight + 4;
		return;
	}

	// The first pass finds the widest label and shortcut, since all rows share one width; the
	// second pass can then place the rows.
	float labelWidth = 0;
	float shortcutWidth = 0;
	bool submenus = false;
	for (BMenuItem* item : fItems) {
		float width = 0, height = 0;
		item->GetContentSize(&width, &height);
		labelWidth = std::max(labelWidth, std::ceil(width));
		std::string shortcut = item->ShortcutText();
		if (!shortcut.empty())
			shortcutWidth = std::max(shortcutWidth, std::ceil(be_plain_font->StringWidth(shortcut.c_str())));
		if (item->fSubmenu != nullptr)
			submenus = true;
	}
	// With a label of 50, a shortcut of 30 and a submenu present this is 82, then 136, then 150.
	// The rows then run from 1 to 148, leaving one unit at either side for the frame line, and the
	// preferred width is 149.
	float width = 1 + kMarkMargin + labelWidth + kRightMargin + 1;
	if (shortcutWidth > 0)
		width += kShortcutGap + shortcutWidth;
	if (submenus)
		width += kSubmenuArrow;
	width = std::max(width, 60.0f);

	// With a line height of 16 and content no taller, an item takes 20 units, from 1 to 20; a
	// separator after it runs from 21 to 28, and the preferred height is 29. An empty menu still
	// gets a height of 5.
	float y = 1;
	for (BMenuItem* item : fItems) {
		float itemWidth = 0, height = 0;
		item->GetContentSize(&itemWidth, &height);
		float itemHeight = item->fSeparator ? kSeparatorHeight : std::max(height, lineHeight) + 4;
		item->fFrame = BRect(1, y, width - 2, y + itemHeight - 1);
		y += itemHeight;
	}
	fPreferredWidth = width - 1;
	fPreferredHeight = std::max(y + 1, 6.0f) - 1;
}

void BMenu::GetPreferredSize(float* width, float* height)
{
	// Laying out first makes the answer fit the current items, even before the menu is in a
	// window. Either pointer may be null.
	LayoutItems();
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	if (width != nullptr)
		*width = fPreferredWidth;
	if (height != nullptr)
		*height = fPreferredHeight;
}

void BMenu::DrawItems(BRect bounds, BRect updateRect)
{
	lumo::FillArea(this, bounds, lumo::kPanelColor);
	for (BMenuItem* item : fItems) {
		if (item->fFrame.Intersects(updateRect))
			item->Draw();
	}
}

void BMenu::Draw(BRect updateRect)
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	BRect bounds = Bounds();
	DrawItems(bounds, updateRect);
	// The frame line goes on last, because DrawItems() fills the whole bounds. A row gets no
	// frame.
	if (fLayout != B_ITEMS_IN_ROW)
		lumo::StrokeFrame(this, bounds, lumo::kEdgeColor);
}

BMenuItem* BMenu::ItemAtPoint(BPoint where) const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	for (BMenuItem* item : fItems) {
		if (item->fFrame.Contains(where))
			return item->fSeparator ? nullptr : item;
	}
	return nullptr;
}

int32 BMenu::Selection() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	return fSelected;
}

// An index out of range counts as -1, no highlight. The menu's index and the flag of the item
// change together under the lock. Disabled items and separators are not refused here; callers that
// care filter them first.
void BMenu::Select(int32 index)
{
	{
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		if (index < -1 || index >= static_cast<int32>(fItems.size()))
			index = -1;
		// Leaving early spares a new layout and redraw for every mouse move within one item.
		if (index == fSelected)
			return;
		if (fSelected >= 0)
			fItems[fSelected]->fSelected = false;
		fSelected = index;
		if (index >= 0)
			fItems[index]->fSelected = true;
	}
	RequestRedraw();
}

void BMenu::MouseDown(BPoint where)
{
	// The mouse handlers act only while the view is in its own pop-up window, not when it sits in
	// an ordinary window.
	if (Window() == nullptr || Window() != MenuWindow())
		return;
	fTrackedDown = true;
	BMenuItem* item = ItemAtPoint(where);
	Select(item != nullptr ? IndexOf(item) : -1);
}

void BMenu::MouseMoved(BPoint where, uint32 transit, const BMessage*)
{
	if (Window() == nullptr || Window() != MenuWindow())
		return;
	if (transit == B_EXITED_VIEW || transit == B_OUTSIDE_VIEW) {
		// While a submenu is open its item stays highlighted, although the pointer has left this
		// menu on the way to it.
		if (fOpenSubmenu == nullptr)
			Select(-1);
		return;
	}
	BMenuItem* item = ItemAtPoint(where);
	if (item != nullptr)
		Select(IndexOf(item));
}

void BMenu::MouseUp(BPoint where)
{
	if (Window() == nullptr || Window() != MenuWindow())
		return;
	// A release chooses only if the press happened in this menu too. The release of a click that
	// began elsewhere, such as the one that opened the menu, is ignored.
	bool pressedHere = fTrackedDown;
	fTrackedDown = false;
	if (!pressedHere)
		return;
	BMenuItem* item = ItemAtPoint(where);
	if (Consumable(item))
		ChooseItem(item);
}

bool BMenu::HandleKey(uint32 key)
{
	int32 count = CountItems();
	switch (key) {
		case B_DOWN_ARROW:
		case B_UP_ARROW: {
			int32 step = key == B_DOWN_ARROW ? 1 : -1;
			int32 index = Selection();
			// Steps past items that cannot be chosen and wraps at both ends: of 4 items, Down from
			// 3 goes to 0, and with no selection Up goes from -1 to 3. Trying at most count times
			// ends the loop when nothing can be chosen.
			for (int32 tried = 0; tried < count; tried++) {
				index += step;
				if (index < 0)
					index = count - 1;
				if (index >= count)
					index = 0;
				if (Consumable(ItemAt(index))) {
					Select(index);
					break;
				}
			}
			return true;
		}
		case B_ENTER:
		case B_SPACE: {
			// With no selection ItemAt(-1) is null, so nothing is chosen, but the key still counts
			// as consumed.
			BMenuItem* item = ItemAt(Selection());
			if (Consumable(item))
				ChooseItem(item);
			return true;
		}
		case B_ESCAPE:
			CloseRoot();
			return true;
		default:
			return false;
	}
}

void BMenu::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && Window() != nullptr && Window() == MenuWindow()) {
		uint32 key = static_cast<uint8>(bytes[0]);
		// Non-null only for a menu hanging directly from a bar; in deeper submenus Left and Right
		// are not handled here and go on to BView.
		BMenuBar* bar = dynamic_cast<BMenuBar*>(Supermenu());
		int32 modifiers = 0;
		if (BMessage* message = Window()->CurrentMessage())
			message->FindInt32("modifiers", &modifiers);
		// This comes before the navigation keys, so a key held with Command never moves the
		// highlight. It is swallowed even if no shortcut matches.
		if ((modifiers & B_COMMAND_KEY) != 0) {
			// Shortcuts typed while the menu has the keyboard still count.
			BMenu* top = this;
			while (top->Supermenu() != nullptr)
				top = top->Supermenu();
			if (BMenuBar* root = dynamic_cast<BMenuBar*>(top))
				root->InvokeShortcut(static_cast<uint32>(std::tolower(static_cast<int>(key))), modifiers);
			return;
		}
		if ((key == B_LEFT_ARROW || key == B_RIGHT_ARROW) && bar != nullptr) {
			// Moves to the neighbouring title of the bar, in the bar's thread.
			BMessage message(lumo::kMsgMenuClosed);
			message.AddInt32("step", key == B_LEFT_ARROW ? -1 : 1);
			if (BWindow* owner = bar->Window())
				owner->PostMessage(&message, bar);
			return;
		}
		if (HandleKey(key))
			return;
	}
	BView::KeyDown(bytes, numBytes);
}

// An item with a submenu opens it and leaves this menu open; any other item is marked if in radio
// mode, then the menus close, then it is invoked.
void BMenu::ChooseItem(BMenuItem* item)
{
	if (!Consumable(item))
		return;
	if (item->Submenu() != nullptr) {
		// A submenu in a column opens at the right of its item.
		if (fOpenSubmenu == item->Submenu() && item->Submenu()->IsOpen())
			return;
		// At most one submenu is open at a time.
		if (fOpenSubmenu != nullptr)
			fOpenSubmenu->Close();
		// The frame's right edge is inclusive, so right + 1 is the first free column. A submenu's
		// first row starts at 1, so top - 1 puts that row level with the item: an item at 21 opens
		// its submenu at 20.
		BPoint where = ConvertToScreen(BPoint(item->Frame().right + 1, item->Frame().top - 1));
		if (item->Submenu()->Open(where))
			fOpenSubmenu = item->Submenu();
		return;
	}
	if (IsRadioMode())
		item->SetMarked(true);
	CloseRoot();
	item->Invoke();
}

// Climbs to the topmost menu. If that is open as a pop-up, closing it also closes the submenus
// below; if it is a menu bar, which has no pop-up of its own, the bar closes its menus; otherwise
// just this menu closes.
void BMenu::CloseRoot()
{
	BMenu* top = this;
	while (top->Supermenu() != nullptr)
		top = top->Supermenu();
	if (top->IsOpen())
		top->Close();
	else if (BMenuBar* bar = dynamic_cast<BMenuBar*>(top))
		bar->CloseMenus();
	else
		Close();
}

bool BMenu::Open(BPoint where)
{
	float width, height;
	GetPreferredSize(&width, &height);
	BRect screen = BScreen().Frame();
	if (screen.IsValid()) {
		// Pushes the menu back onto the screen: with a right edge of 1023 and a width of 149, x =
		// 950 becomes 874. A menu larger than the screen starts at the left or top edge.
		if (where.x + width > screen.right)
			where.x = std::max(screen.left, screen.right - width);
		if (where.y + height > screen.bottom)
			where.y = std::max(screen.top, screen.bottom - height);
	}
	lumo::MenuWindow* window;
	{
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		// Refuses if the menu is open, or if the view is still attached to an earlier window that
		// has not handled its quit. A view must not be added to a second window.
		if (fMenuWindow != nullptr || Window() != nullptr)
			return false;
		// A fresh opening starts without the highlight or the half-finished click of the last one.
		if (fSelected >= 0 && fSelected < static_cast<int32>(fItems.size()))
			fItems[fSelected]->fSelected = false;
		fSelected = -1;
		fTrackedDown = false;
		window = new lumo::MenuWindow(this, BRect(where.x, where.y, where.x + width, where.y + height));
		fMenuWindow = window;
		fLastMenuWindow = BMessenger(nullptr, window);
	}
	MoveTo(0, 0);
	ResizeTo(width, height);
	// The view has its final place and size before it is attached, and the window is shown only
	// after the menu is in it and has the focus, so keys reach it from the start.
	window->AddChild(this);
	MakeFocus(true);
	window->Show();
	return true;
}

void BMenu::Close()
{
	BWindow* window;
	BMenu* submenu;
	{
		// The pointers are taken and cleared in one step, so when two threads close the menu only
		// one gets the window and posts its quit. A second call does nothing.
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		window = fMenuWindow;
		fMenuWindow = nullptr;
		submenu = fOpenSubmenu;
		fOpenSubmenu = nullptr;
		if (fSelected >= 0 && fSelected < static_cast<int32>(fItems.size()))
			fItems[fSelected]->fSelected = false;
		fSelected = -1;
	}
	if (submenu != nullptr)
		submenu->Close();
	if (window == nullptr)
		return;
	// Only a request: the window's own thread handles it later, which allows Close() to be called
	// from any thread, including from a handler of that window.
	window->PostMessage(B_QUIT_REQUESTED);
	if (BMenuBar* bar = dynamic_cast<BMenuBar*>(Supermenu())) {
		if (BWindow* owner = bar->Window()) {
			// Tells the bar which menu has gone. KeyDown() sends the same message code with "step"
			// instead of "menu" to move to a neighbouring title.
			BMessage message(lumo::kMsgMenuClosed);
			message.AddPointer("menu", this);
			owner->PostMessage(&message, bar);
		}
	}
}

bool BMenu::IsOpen() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	return fMenuWindow != nullptr;
}

BWindow* BMenu::MenuWindow() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	return fMenuWindow;
}

// The owner is recorded only in a menu attached to an ordinary window, so a submenu has to ask the
// topmost menu of its chain.
BWindow* BMenu::OwnerWindow() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	const BMenu* top = this;
	while (top->fSuperitem != nullptr && top->fSuperitem->fMenu != nullptr)
		top = top->fSuperitem->fMenu;
	return top->fOwnerWindow;
}

BMenuItem* BMenu::FindShortcut(uint32 character, uint32 modifiers) const
{
	const uint32 kExtra = B_SHIFT_KEY | B_OPTION_KEY;
	// Only Shift and Option take part in the match; other modifiers held down are masked off.
	uint32 pressed = modifiers & kExtra;
	uint32 wanted = std::tolower(static_cast<int>(character));
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	if (!fEnabled)
		return nullptr;
	// Prefer the item whose modifiers match exactly, then one that asks for
	// fewer of those held down.
	for (int pass = 0; pass < 2; pass++) {
		for (BMenuItem* item : fItems) {
			if (!item->fEnabled || item->fShortcut == 0)
				continue;
			if (static_cast<uint32>(std::tolower(static_cast<uint8>(item->fShortcut))) != wanted)
				continue;
			uint32 extra = item->fModifiers & kExtra;
			if (pass == 0 ? extra == pressed : (extra & pressed) == extra)
				return item;
		}
	}
	// This menu's own items go before those of submenus. A disabled item hides everything in its
	// submenu from the search.
	for (BMenuItem* item : fItems) {
		if (item->fSubmenu != nullptr && item->fEnabled) {
			if (BMenuItem* found = item->fSubmenu->FindShortcut(character, modifiers))
				return found;
		}
	}
	return nullptr;
}

// The frames are those of the last layout; nothing is laid out here. A label that does not fit the
// line buffer is cut off by snprintf.
std::string BMenu::DumpLayout(bool withFrames) const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	std::string out;
	char line[512];
	for (size_t i = 0; i < fItems.size(); i++) {
		BMenuItem* item = fItems[i];
		if (item->fSeparator) {
			std::snprintf(line, sizeof(line), "%zu ---", i);
			out += line;
		} else {
			std::snprintf(line, sizeof(line), "%zu \"%s\"", i, item->fLabel.c_str());
			out += line;
			std::string shortcut = item->ShortcutText();
			if (!shortcut.empty())
				out += " " + shortcut;
			if (item->fMarked)
				out += " marked";
			if (!item->fEnabled)
				out += " disabled";
			if (item->fSubmenu != nullptr)
				out += " submenu";
		}
		if (withFrames) {
			BRect f = item->fFrame;
			std::snprintf(line, sizeof(line), " (%g, %g, %g, %g)", f.left, f.top, f.right, f.bottom);
			out += line;
		}
		out += "\n";
	}
	return out;
}

void BMenu::AttachedToWindow()
{
	{
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		// A pop-up window is not taken as the owner, because it goes away when the menu closes.
		if (dynamic_cast<lumo::MenuWindow*>(Window()) == nullptr)
			fOwnerWindow = Window();
	}
	LayoutItems();
	BView::AttachedToWindow();
}

void BMenu::DetachedFromWindow()
{
	{
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		// The owner is cleared only when leaving that very window, so leaving a pop-up keeps it.
		if (fOwnerWindow == Window())
			fOwnerWindow = nullptr;
	}
	BView::DetachedFromWindow();
}

void BMenu::MessageReceived(BMessage* message)
{
	// Sent by RequestRedraw() from another thread; here, in the window's thread, the frames may be
	// recomputed and the view invalidated.
	if (message->what == lumo::kMsgMenuRedraw) {
		LayoutItems();
		Invalidate();
		return;
	}
	BView::MessageReceived(message);
}
