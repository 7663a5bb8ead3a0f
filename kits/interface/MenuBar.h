#ifndef LUMO_MENU_BAR_H
#define LUMO_MENU_BAR_H

// Items in a row along the top of a window. A titled item opens its menu
// below the title; a plain item is invoked by a click. Attached to a window,
// the bar becomes the window's key menu bar: Ctrl with a letter invokes the
// enabled item carrying that shortcut, even while every menu is closed.
// With resize-to-fit the bar takes the height its font needs.

#include <Menu.h>

enum menu_bar_border {
	B_BORDER_FRAME,
	B_BORDER_CONTENTS,
	B_BORDER_EACH_ITEM,
};

class BMenuBar : public BMenu {
public:
	BMenuBar(BRect frame, const char* name,
		uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
	virtual ~BMenuBar();

	virtual void SetBorder(menu_bar_border border);
	menu_bar_border Border() const;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void FrameResized(float width, float height) override;

	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void MessageReceived(BMessage* message) override;

	// Called by the window for a key typed with the command key: invokes
	// the enabled item with that shortcut. True when one was found.
	bool InvokeShortcut(uint32 key, uint32 modifiers) override;
	// Closes the open menu, if any (a click elsewhere in the window).
	void CloseMenus();
	// The bar's menu that is open, or null.
	BMenu* OpenMenu() const;
	// Opens the menu of the item at index (a titled item).
	bool OpenItem(int32 index);

	// The height the bar takes with its font, in bounds units.
	float FittedHeight() const;

protected:
	void ChooseItem(BMenuItem* item) override;
	void LayoutItems() override;

	// A bar inside a menu field does not take the window's shortcuts.
	bool fRegisterAsKeyBar = true;

private:
	friend class BMenu;
	void CloseSubmenu();
	void MenuClosed();

	menu_bar_border fBorder = B_BORDER_FRAME;
	bool fResizeToFit;
	// The view that had the focus before an open menu took the keys.
	BView* fPreviousFocus = nullptr;
	bool fHasFocusForMenu = false;
};

#endif
