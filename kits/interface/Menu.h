#ifndef LUMO_MENU_H
#define LUMO_MENU_H

// A list of items in a column (or a row, for menu bars). A menu opened from a
// menu bar or a menu field shows itself in a borderless floating window of
// its own below its title; it closes on a choice, a click elsewhere or
// Escape, and Up, Down and Enter move and choose. The menu owns its items.

#include <string>
#include <vector>

#include <Messenger.h>
#include <View.h>

class BMenuItem;
class BMessenger;
class BWindow;

enum menu_layout {
	B_ITEMS_IN_ROW = 0,
	B_ITEMS_IN_COLUMN,
	B_ITEMS_IN_MATRIX,
};

class BMenu : public BView {
public:
	BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
	virtual ~BMenu();

	// Adding fails (false) for a null item or one that already has a menu.
	bool AddItem(BMenuItem* item);
	bool AddItem(BMenuItem* item, int32 index);
	// Adds an item that opens the submenu, labelled with the submenu's name.
	bool AddItem(BMenu* submenu);
	bool AddItem(BMenu* submenu, int32 index);
	bool AddSeparatorItem();
	// Removing hands the item back to the caller, who then owns it.
	bool RemoveItem(BMenuItem* item);
	BMenuItem* RemoveItem(int32 index);
	bool RemoveItem(BMenu* submenu);
	bool RemoveItems(int32 index, int32 count, bool deleteItems = false);

	BMenuItem* ItemAt(int32 index) const;
	BMenu* SubmenuAt(int32 index) const;
	int32 CountItems() const;
	int32 IndexOf(BMenuItem* item) const;
	int32 IndexOf(BMenu* submenu) const;
	// Search this menu and its submenus.
	BMenuItem* FindItem(const char* label) const;
	BMenuItem* FindItem(uint32 command) const;

	virtual status_t SetTargetForItems(BHandler* target);
	virtual status_t SetTargetForItems(BMessenger messenger);

	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;

	// In radio mode marking one item unmarks the others, and choosing an
	// item marks it.
	virtual void SetRadioMode(bool on);
	bool IsRadioMode() const;
	// The item holding this menu takes the marked item's label.
	virtual void SetLabelFromMarked(bool on);
	bool IsLabelFromMarked() const;
	BMenuItem* FindMarked() const;

	BMenu* Supermenu() const;
	BMenuItem* Superitem() const;
	menu_layout Layout() const;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void GetPreferredSize(float* width, float* height) override;
	void MessageReceived(BMessage* message) override;

	// Kit-internal.
	// Shows the menu in its own window with its top-left at a screen point.
	bool Open(BPoint screenWhere);
	// Closes this menu and any submenu it opened.
	void Close();
	bool IsOpen() const;
	// The window this menu is open in, or null.
	BWindow* MenuWindow() const;
	// The window that receives the messages of items without a target.
	BWindow* OwnerWindow() const;
	// The enabled item (here or in a submenu) with this shortcut letter,
	// compared without case; null when there is none.
	BMenuItem* FindShortcut(uint32 character, uint32 modifiers) const;
	// A text dump of the items and their frames, one per line, for tests.
	std::string DumpLayout(bool withFrames = true) const;
	// Index of the highlighted item, -1 for none.
	int32 Selection() const;
	void Select(int32 index);
	// Keys that move and choose in an open menu. True when consumed.
	bool HandleKey(uint32 key);
	// Lays the items out again after a change of an item.
	void ItemChanged(BMenuItem* item);

protected:
	BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout);

	// Chooses an item: marks it in radio mode, closes the open menus and
	// invokes it.
	virtual void ChooseItem(BMenuItem* item);
	// The item at a point in the menu's coordinates, or null.
	BMenuItem* ItemAtPoint(BPoint where) const;
	// Computes the items' frames.
	virtual void LayoutItems();
	// With the menu lock held: fills the panel and draws the items that
	// meet the update.
	void DrawItems(BRect bounds, BRect updateRect);
	void RequestRedraw();
	void CloseRoot();

	std::vector<BMenuItem*> fItems;
	menu_layout fLayout;
	BMenuItem* fSuperitem = nullptr;
	BWindow* fMenuWindow = nullptr;
	// The window the menu last opened in, which holds the view until it
	// handles its quit, possibly after fMenuWindow was cleared.
	BMessenger fLastMenuWindow;
	BWindow* fOwnerWindow = nullptr;
	BMenu* fOpenSubmenu = nullptr;
	int32 fSelected = -1;
	float fPreferredWidth = 0;
	float fPreferredHeight = 0;
	bool fEnabled = true;
	bool fRadioMode = false;
	bool fLabelFromMarked = false;
	bool fTrackedDown = false;

	static void SetItemFrame(BMenuItem* item, BRect frame);

private:
	friend class BMenuItem;
	friend class BMenuBar;
	// With the menu lock held: unmarks the others in radio mode; true with
	// the label the superitem takes when it shows the marked label.
	bool MarkChanged(BMenuItem* item, std::string* label);
};

#endif
