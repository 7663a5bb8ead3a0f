#ifndef LUMO_POP_UP_MENU_H
#define LUMO_POP_UP_MENU_H

// A menu shown from a menu field; by default in radio mode, with the field
// showing the marked item's label.

#include <Menu.h>

class BPopUpMenu : public BMenu {
public:
	BPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
		menu_layout layout = B_ITEMS_IN_COLUMN);
	virtual ~BPopUpMenu();
};

#endif
