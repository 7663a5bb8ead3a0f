/*
 * Shows an open menu in a borderless floating window and hands the menu back before the window
 * goes, whichever side starts the closing.
 */
#include "MenuPrivate.h"

#include <Menu.h>

namespace lumo {

std::recursive_mutex& MenuLock()
{
	// Recursive, so a thread already holding it can call other methods that lock.
	static std::recursive_mutex lock;
	return lock;
}

MenuWindow::MenuWindow(BMenu* menu, BRect frame)
	: BWindow(frame, "menu", B_NO_BORDER_WINDOW_LOOK, B_FLOATING_APP_WINDOW_FEEL,
		  B_NOT_MOVABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_CLOSABLE
			  | B_NOT_MINIMIZABLE | B_WILL_ACCEPT_FIRST_CLICK),
	  fMenu(menu)
{
}

MenuWindow::~MenuWindow()
{
	ReleaseMenu();
}

void MenuWindow::ReleaseMenu()
{
	if (fMenu == nullptr)
		return;
	BMenu* menu = fMenu;
	// Cleared first, so a nested call during Close returns at once.
	fMenu = nullptr;
	// Closed by others than the menu itself (the application quits).
	if (menu->MenuWindow() == this)
		menu->Close();
	// Detached so that destroying the window does not delete the menu.
	if (menu->Window() == this)
		RemoveChild(menu);
}

bool MenuWindow::QuitRequested()
{
	ReleaseMenu();
	return true;
}

void MenuWindow::Quit()
{
	if (Lock()) {
		ReleaseMenu();
		Unlock();
	}
	BWindow::Quit();
}

void MenuWindow::WindowActivated(bool active)
{
	// Another window taking the activation is a click elsewhere.
	if (active) {
		fWasActive = true;
	} else if (fWasActive && fMenu != nullptr && fMenu->MenuWindow() == this) {
		BMenu* root = fMenu;
		// Climbs to the outermost open menu, so the whole chain closes.
		while (root->Supermenu() != nullptr && root->Supermenu()->IsOpen())
			root = root->Supermenu();
		root->Close();
	}
	BWindow::WindowActivated(active);
}

} // namespace lumo
