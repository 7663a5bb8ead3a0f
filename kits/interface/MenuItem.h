#ifndef LUMO_MENU_ITEM_H
#define LUMO_MENU_ITEM_H

// One entry of a menu: a label, an optional shortcut shown as "Ctrl+O" at the
// right, a check mark, an enabled state, and either a message or a submenu.
// Without a target of its own the item's message goes to the window of the
// menu bar (or menu field) the item belongs to. The item owns its message
// and its submenu.

#include <string>

#include <Invoker.h>
#include <Rect.h>

class BMenu;

class BMenuItem : public BInvoker {
public:
	BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
	BMenuItem(BMenu* submenu, BMessage* message = nullptr);
	virtual ~BMenuItem();

	virtual void SetLabel(const char* label);
	const char* Label() const;

	// A disabled item is drawn greyed and never invoked.
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;

	virtual void SetMarked(bool marked);
	bool IsMarked() const;

	// The command key is implied; modifiers holds any further ones.
	virtual void SetShortcut(char shortcut, uint32 modifiers);
	char Shortcut(uint32* modifiers = nullptr) const;

	BMenu* Submenu() const;
	BMenu* Menu() const;
	// In the coordinates of the menu that holds the item.
	BRect Frame() const;

	// Sends the message (or the given one) with "when", "source" and "index"
	// to the target, or to the owning window when no target was set. Does
	// nothing for a disabled item.
	status_t Invoke(BMessage* message = nullptr) override;

	// The text shown for the shortcut, "Ctrl+O" or "Ctrl+Shift+O"; empty
	// without one.
	std::string ShortcutText() const;

protected:
	// Hooks for items that draw themselves differently.
	virtual void GetContentSize(float* width, float* height);
	virtual void DrawContent();
	virtual void Draw();
	virtual void Highlight(bool highlighted);
	bool IsSelected() const;
	BPoint ContentLocation() const;

private:
	friend class BMenu;
	friend class BMenuBar;
	friend class BPopUpMenu;
	friend class BSeparatorItem;

	std::string fLabel;
	BMenu* fSubmenu = nullptr;
	BMenu* fMenu = nullptr;
	BRect fFrame;
	char fShortcut = 0;
	uint32 fModifiers = 0;
	bool fEnabled = true;
	bool fMarked = false;
	bool fSelected = false;
	bool fSeparator = false;
};

#include <SeparatorItem.h>

#endif
