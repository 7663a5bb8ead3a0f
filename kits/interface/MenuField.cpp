/*
 * Combines a text label with a one-item menu bar drawn as a pop-up button. The field holds the
 * label, the divider and the enabled state, and the bar reads that state back through fField when
 * it draws or is clicked. LayoutBar derives the button's size from the menu's labels and the space
 * right of the divider, and runs again when the divider moves, the frame changes or the field is
 * attached. Keys typed at the field open the menu through the bar, which then borrows the focus.
 */
#include <MenuField.h>

#include <algorithm>
#include <cmath>

#include <Font.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Window.h>

#include "ControlLook.h"
#include "MenuPrivate.h"

namespace {

const float kArrowWidth = 16;

// The pop-up button of a menu field: a bar with one item, drawn as a button
// that shows the item's label and a small arrow.
class MenuFieldBar : public BMenuBar {
public:
	// Resize-to-fit is off because the field's LayoutBar decides the size of the bar.
	MenuFieldBar(BRect frame, BMenuField* field)
		: BMenuBar(frame, "_mf_menubar_", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_ITEMS_IN_ROW, false),
		  fField(field)
	{
		fRegisterAsKeyBar = false;
	}

	void Draw(BRect) override
	{
		BRect bounds = Bounds();
		bool enabled = fField->IsEnabled();
		BMenuItem* item = ItemAt(0);
		bool open = OpenMenu() != nullptr;
		lumo::FillArea(this, bounds, open ? lumo::kPressedColor : lumo::kPanelColor);
		lumo::StrokeFrame(this, bounds, enabled ? lumo::kEdgeColor : lumo::kDisabledEdgeColor);
		rgb_color text = enabled ? lumo::kTextColor : lumo::kDisabledTextColor;
		if (item != nullptr) {
			float baseline = lumo::CenteredBaseline(this, bounds.top, bounds.bottom);
			SetLowColor(open ? lumo::kPressedColor : lumo::kPanelColor);
			// Long labels are cut at the arrow.
			std::string label = item->Label();
			// Leaves 6 units before the text and 2 between it and the arrow: a width of 100 gives
			// 100 - 16 - 8 = 76.
			float room = bounds.Width() - kArrowWidth - 8;
			while (!label.empty() && StringWidth(label.c_str()) > room) {
				size_t cut = label.size() - 1;
				// UTF-8 continuation bytes have the form 10xxxxxx, so the cut steps back to the
				// start of the character. A label ending in the bytes C3 A9 loses both, never just
				// the second.
				while (cut > 0 && (static_cast<uint8>(label[cut]) & 0xC0) == 0x80)
					cut--;
				label.erase(cut);
			}
			lumo::DrawText(this, label.c_str(), BPoint(bounds.left + 6, baseline), text);
		}
		BRect arrow(bounds.right - kArrowWidth, bounds.top, bounds.right - 2, bounds.bottom);
		lumo::DrawArrow(this, arrow, 2, text);
	}

	void LayoutItems() override
	{
		// The base class places the item first; its frame is then stretched over the whole bar, so
		// a click on the arrow hits it too.
		BMenuBar::LayoutItems();
		if (BMenuItem* item = ItemAt(0))
			SetItemFrame(item, Bounds());
	}

	void MouseDown(BPoint where) override
	{
		if (!fField->IsEnabled())
			return;
		BMenuBar::MouseDown(where);
		// The pressed colour depends on OpenMenu, which the click may have changed.
		Invalidate();
	}

private:
	BMenuField* fField;
};

// The menu's name counts only while no item is marked, since the button may then show the name. A
// null menu gives 0.
float WidestLabel(BMenu* menu)
{
	float widest = 0;
	if (menu == nullptr)
		return 0;
	for (int32 i = 0; i < menu->CountItems(); i++)
		widest = std::max(widest, be_plain_font->StringWidth(menu->ItemAt(i)->Label()));
	if (menu->Name() != nullptr && menu->FindMarked() == nullptr)
		widest = std::max(widest, be_plain_font->StringWidth(menu->Name()));
	return std::ceil(widest);
}

} // namespace

BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
	uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags | B_FRAME_EVENTS), fLabel(label != nullptr ? label : ""),
	  fMenu(menu)
{
	SetViewColor(lumo::kPanelColor);
	SetLowColor(lumo::kPanelColor);
	SetHighColor(lumo::kTextColor);
	// A label 41.3 wide puts the divider at 42 + 6 = 48; without a label the button starts at 0.
	fDivider = fLabel.empty() ? 0 : std::ceil(be_plain_font->StringWidth(fLabel.c_str())) + 6;
	fBar = new MenuFieldBar(BRect(fDivider, 0, frame.Width(), frame.Height()), this);
	if (menu != nullptr)
		fBar->AddItem(menu);
	AddChild(fBar);
	LayoutBar();
}

BMenuField::~BMenuField() = default;

// The divider keeps its place; a label of another length needs a call to SetDivider.
void BMenuField::SetLabel(const char* label)
{
	fLabel = label != nullptr ? label : "";
	Invalidate();
}

const char* BMenuField::Label() const
{
	return fLabel.c_str();
}

void BMenuField::SetDivider(float xCoordinate)
{
	fDivider = std::max(0.0f, xCoordinate);
	LayoutBar();
	Invalidate();
}

float BMenuField::Divider() const
{
	return fDivider;
}

BMenu* BMenuField::Menu() const
{
	return fMenu;
}

BMenuBar* BMenuField::MenuBar() const
{
	return fBar;
}

void BMenuField::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	if (!enabled)
		fBar->CloseMenus();
	Invalidate();
	// The bar is a view of its own and draws its text and edge from the field's state, so it needs
	// its own redraw.
	fBar->Invalidate();
}

bool BMenuField::IsEnabled() const
{
	return fEnabled;
}

void BMenuField::LayoutBar()
{
	BRect bounds = Bounds();
	float height = std::max(bounds.Height(), fBar->FittedHeight());
	float width = WidestLabel(fMenu) + kArrowWidth + 14;
	float room = bounds.right - fDivider;
	// With a widest label of 60 the button wants 60 + 16 + 14 = 90, but a right edge of 120 and a
	// divider at 48 leave 72, so it gets 72. The minimum of 20 wins even when less room is left.
	width = std::max(20.0f, std::min(width, room));
	fBar->MoveTo(fDivider, 0);
	fBar->ResizeTo(width, height);
}

void BMenuField::AttachedToWindow()
{
	// A parent with a transparent view colour has nothing to match, so the panel colour from the
	// constructor stays.
	if (Parent() != nullptr && Parent()->ViewColor().alpha != 0) {
		SetViewColor(Parent()->ViewColor());
		SetLowColor(Parent()->ViewColor());
	}
	// The pop-up button needs the height of its font, whatever the frame.
	float needed = fBar->FittedHeight();
	if (Bounds().Height() < needed)
		ResizeTo(Bounds().Width(), needed);
	LayoutBar();
}

void BMenuField::FrameResized(float, float)
{
	LayoutBar();
}

void BMenuField::Draw(BRect)
{
	if (fLabel.empty())
		return;
	BRect bounds = Bounds();
	// The bar can be taller than the field; using the lower of the two bottoms keeps the label
	// level with the button's text.
	float baseline = lumo::CenteredBaseline(this, bounds.top, std::max(bounds.bottom, fBar->Frame().bottom));
	lumo::DrawText(this, fLabel.c_str(), BPoint(bounds.left, baseline),
		fEnabled ? lumo::kTextColor : lumo::kDisabledTextColor);
}

void BMenuField::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && fEnabled
		&& (bytes[0] == B_SPACE || bytes[0] == B_DOWN_ARROW || bytes[0] == B_UP_ARROW)) {
		// The bar remembers this field as the previous focus and gives it back when the menu
		// closes. The key is used up even if no menu could open.
		fBar->OpenItem(0);
		return;
	}
	BView::KeyDown(bytes, numBytes);
}

void BMenuField::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
	Invalidate();
}
