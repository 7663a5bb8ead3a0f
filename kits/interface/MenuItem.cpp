/*
 * Keeps the state of one menu entry, draws it into its menu and sends its message. The setters
 * follow one pattern: change the field under the shared MenuLock, release it, then tell the
 * holding menu through ItemChanged, which is skipped if the item has no menu. Marking can also
 * rename the item that leads to the menu, so a pop-up title follows the choice made inside it.
 * Invoke works on a copy of the message and picks the target: the item's own, or else the window
 * that owns the menu.
 */
#include <MenuItem.h>

#include <cctype>
#include <cmath>

#include <Font.h>
#include <Menu.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Window.h>

#include "ControlLook.h"
#include "MenuPrivate.h"

using lumo::MenuLock;

namespace {
const float kRowMargin = 8;
// Leaves room for the check mark, which covers 5 to 14 from the left edge in a column, before the
// text begins at 20.
const float kColumnMargin = 20;
const float kRightMargin = 10;
const float kSubmenuArrow = 14;
} // namespace

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
	: BInvoker(message, nullptr, nullptr), fLabel(label != nullptr ? label : ""),
	  fShortcut(shortcut), fModifiers(modifiers)
{
}

// The label is the submenu's name, or the marked item's label if the submenu asks for that and has
// a mark. The back pointer fSuperitem lets later marks rename this item.
BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
	: BInvoker(message, nullptr, nullptr), fSubmenu(submenu)
{
	if (submenu != nullptr) {
		fLabel = submenu->Name() != nullptr ? submenu->Name() : "";
		submenu->fSuperitem = this;
		if (submenu->IsLabelFromMarked()) {
			if (BMenuItem* marked = submenu->FindMarked())
				fLabel = marked->Label();
		}
	}
}

BMenuItem::~BMenuItem()
{
	// The menu must forget the item before its memory goes.
	if (fMenu != nullptr)
		fMenu->RemoveItem(this);
	if (fSubmenu != nullptr) {
		// Cleared before the delete, so the submenu's destructor finds no pointer to this
		// half-destroyed item.
		fSubmenu->fSuperitem = nullptr;
		delete fSubmenu;
	}
}

void BMenuItem::SetLabel(const char* label)
{
	{
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		std::string text = label != nullptr ? label : "";
		// An unchanged label returns early and causes no ItemChanged call.
		if (text == fLabel)
			return;
		fLabel = text;
	}
	if (fMenu != nullptr)
		fMenu->ItemChanged(this);
}

// The pointer leads into fLabel itself, so it is good only until the label changes or the item is
// deleted; the lock covers just the fetching.
const char* BMenuItem::Label() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	return fLabel.c_str();
}

void BMenuItem::SetEnabled(bool enabled)
{
	{
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		if (enabled == fEnabled)
			return;
		fEnabled = enabled;
	}
	if (fMenu != nullptr)
		fMenu->ItemChanged(this);
}

bool BMenuItem::IsEnabled() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	if (!fEnabled)
		return false;
	// A disabled menu disables its items without touching their own flags, so they regain their
	// former state with it.
	return fMenu == nullptr || fMenu->IsEnabled();
}

void BMenuItem::SetMarked(bool marked)
{
	std::string label;
	bool rename = false;
	BMenuItem* superitem = nullptr;
	{
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		if (marked == fMarked)
			return;
		fMarked = marked;
		if (fMenu != nullptr) {
			// MarkChanged fills in the new label and tells whether the superitem should take it.
			// Both results are kept in locals so the renaming can wait until the lock is released.
			rename = fMenu->MarkChanged(this, &label);
			superitem = fMenu->fSuperitem;
		}
	}
	if (rename && superitem != nullptr)
		superitem->SetLabel(label.c_str());
	if (fMenu != nullptr)
		fMenu->ItemChanged(this);
}

bool BMenuItem::IsMarked() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	return fMarked;
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
	{
		std::lock_guard<std::recursive_mutex> lock(MenuLock());
		fShortcut = shortcut;
		fModifiers = modifiers;
	}
	if (fMenu != nullptr)
		fMenu->ItemChanged(this);
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	if (modifiers != nullptr)
		*modifiers = fModifiers;
	return fShortcut;
}

BMenu* BMenuItem::Submenu() const
{
	return fSubmenu;
}

BMenu* BMenuItem::Menu() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	return fMenu;
}

BRect BMenuItem::Frame() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	return fFrame;
}

std::string BMenuItem::ShortcutText() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	if (fShortcut == 0)
		return std::string();
	std::string text = "Ctrl+";
	if (fModifiers & B_SHIFT_KEY)
		text += "Shift+";
	if (fModifiers & B_OPTION_KEY)
		text += "Alt+";
	// The cast matters because toupper is undefined for negative values other than EOF, which a
	// plain char can hold. Shortcut 'o' with B_SHIFT_KEY gives "Ctrl+Shift+O".
	text += static_cast<char>(std::toupper(static_cast<uint8>(fShortcut)));
	return text;
}

// A disabled item returns B_NOT_ALLOWED, one with neither an argument nor a message of its own
// B_BAD_VALUE, and one with no target and no owning window B_BAD_PORT_ID.
status_t BMenuItem::Invoke(BMessage* message)
{
	if (!IsEnabled())
		return B_NOT_ALLOWED;
	BMessage* source = message != nullptr ? message : Message();
	if (source == nullptr)
		return B_BAD_VALUE;
	// The fields are added to a copy; on the original, every invocation would append another set.
	BMessage copy(*source);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	BMenu* menu = Menu();
	if (menu != nullptr)
		copy.AddInt32("index", menu->IndexOf(this));
	// A target set on the item takes precedence over the owning window.
	if (Messenger().IsValid())
		return BInvoker::Invoke(&copy);
	BWindow* owner = menu != nullptr ? menu->OwnerWindow() : nullptr;
	if (owner == nullptr)
		return B_BAD_PORT_ID;
	return BMessenger(owner).SendMessage(&copy);
}

void BMenuItem::GetContentSize(float* width, float* height)
{
	font_height metrics;
	be_plain_font->GetHeight(&metrics);
	if (width != nullptr)
		*width = be_plain_font->StringWidth(fLabel.c_str());
	if (height != nullptr)
		*height = std::ceil(metrics.ascent + metrics.descent + metrics.leading);
}

bool BMenuItem::IsSelected() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	return fSelected;
}

// Inside a menu, y is the text baseline that DrawString expects, not the top of the frame. Without
// a menu there is no font to centre by, and the frame's corner is returned.
BPoint BMenuItem::ContentLocation() const
{
	std::lock_guard<std::recursive_mutex> lock(MenuLock());
	if (fMenu == nullptr)
		return fFrame.LeftTop();
	bool row = fMenu->Layout() == B_ITEMS_IN_ROW;
	float baseline = lumo::CenteredBaseline(fMenu, fFrame.top, fFrame.bottom);
	return BPoint(fFrame.left + (row ? kRowMargin : kColumnMargin), baseline);
}

void BMenuItem::DrawContent()
{
	BMenu* menu = fMenu;
	if (menu == nullptr)
		return;
	menu->DrawString(fLabel.c_str(), ContentLocation());
}

void BMenuItem::Draw()
{
	BMenu* menu = fMenu;
	if (menu == nullptr)
		return;
	bool enabled = IsEnabled();
	// A selected but disabled item keeps the plain background.
	bool highlighted = fSelected && enabled;
	bool row = menu->Layout() == B_ITEMS_IN_ROW;
	rgb_color background = highlighted ? lumo::kMenuHighlightColor : lumo::kPanelColor;
	rgb_color text = !enabled ? lumo::kDisabledTextColor
							  : (highlighted ? lumo::kMenuHighlightTextColor : lumo::kTextColor);
	lumo::FillArea(menu, fFrame, background);
	// All items of a menu draw through the same view, so its colours are saved here and put back
	// at the end.
	rgb_color oldHigh = menu->HighColor();
	rgb_color oldLow = menu->LowColor();
	menu->SetLowColor(background);
	menu->SetHighColor(text);
	DrawContent();

	if (fMarked) {
		float size = 10;
		// The 1 is added because Height() is one less than the rows covered. A frame from 20 to 39
		// gives 20 + (20 - 10) / 2 = 25, leaving 5 rows above and below the mark.
		float top = std::floor(fFrame.top + (fFrame.Height() + 1 - size) / 2);
		BRect mark(fFrame.left + 5, top, fFrame.left + 5 + size - 1, top + size - 1);
		if (row)
			mark.OffsetBy(-3, 0);
		lumo::DrawCheckMark(menu, mark, text);
	}
	float right = fFrame.right - kRightMargin;
	if (fSubmenu != nullptr && !row) {
		BRect arrow(fFrame.right - kSubmenuArrow, fFrame.top, fFrame.right - 4, fFrame.bottom);
		lumo::DrawArrow(menu, arrow, 1, text);
		// Moves the shortcut clear of the arrow: with the frame's right edge at 200, text ends at
		// 190, or at 176 beside an arrow.
		right -= kSubmenuArrow;
	}
	std::string shortcut = ShortcutText();
	if (!shortcut.empty() && !row) {
		float width = menu->StringWidth(shortcut.c_str());
		BPoint where = ContentLocation();
		menu->DrawString(shortcut.c_str(), BPoint(std::floor(right - width), where.y));
	}
	menu->SetHighColor(oldHigh);
	menu->SetLowColor(oldLow);
}

// The argument is unused because Draw reads fSelected itself; a redraw is enough.
void BMenuItem::Highlight(bool)
{
	if (fMenu != nullptr)
		fMenu->ItemChanged(this);
}

// #pragma mark - BSeparatorItem

BSeparatorItem::BSeparatorItem() : BMenuItem("", nullptr)
{
	fSeparator = true;
	// Written directly, since this class's SetEnabled does nothing. The separator therefore stays
	// disabled, and Invoke refuses it.
	fEnabled = false;
}

BSeparatorItem::~BSeparatorItem() = default;

void BSeparatorItem::SetEnabled(bool)
{
}

void BSeparatorItem::GetContentSize(float* width, float* height)
{
	// Zero width keeps a separator from widening its menu.
	if (width != nullptr)
		*width = 0;
	if (height != nullptr)
		*height = 4;
}

void BSeparatorItem::Draw()
{
	BMenu* menu = Menu();
	if (menu == nullptr)
		return;
	BRect frame = Frame();
	lumo::FillArea(menu, frame, lumo::kPanelColor);
	// Rounded down to a whole coordinate: a frame from 40 to 45 puts the line at 42.
	float y = std::floor((frame.top + frame.bottom) / 2);
	rgb_color old = menu->HighColor();
	menu->SetHighColor(lumo::kEdgeColor);
	menu->StrokeLine(BPoint(frame.left + 4, y), BPoint(frame.right - 4, y));
	menu->SetHighColor(old);
}
