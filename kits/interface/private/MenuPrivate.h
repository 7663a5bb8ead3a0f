#ifndef LUMO_MENU_PRIVATE_H
#define LUMO_MENU_PRIVATE_H

// Kit-internal parts of the menus: the lock that guards every menu's items
// (an open menu is drawn in its own window's thread while the owner's
// thread may change the items), the window an open menu is shown in, and
// the messages the menus send themselves across threads.

#include <mutex>

#include <Window.h>

class BMenu;

namespace lumo {

std::recursive_mutex& MenuLock();

enum {
	// Lay the menu out again and redraw it (posted to the menu's window).
	kMsgMenuRedraw = 'mnRd',
	// An open menu of this bar has closed (posted to the bar's window).
	kMsgMenuClosed = 'mnCl',
};

// A borderless floating window that shows one open menu. It gives the menu
// back (removes it from its view tree) before it goes away, since the menu
// belongs to its item, not to this window.
class MenuWindow : public BWindow {
public:
	MenuWindow(BMenu* menu, BRect frame);
	~MenuWindow() override;

	bool QuitRequested() override;
	void Quit() override;
	void WindowActivated(bool active) override;

	BMenu* Menu() const { return fMenu; }
	// The menu is being deleted: never touch it again (with the lock held).
	void ForgetMenu() { fMenu = nullptr; }

private:
	void ReleaseMenu();

	BMenu* fMenu;
	bool fWasActive = false;
};

} // namespace lumo

#endif
