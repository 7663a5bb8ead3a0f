#ifndef TRANSLATOR_MENU_ITEM_H
#define TRANSLATOR_MENU_ITEM_H

#include <MenuItem.h>
#include <TranslationDefs.h>

// An item of the save panel's format menu: stands for one translator (not
// for a format type). The panel reads fTranslatorID directly.
class TranslatorMenuItem : public BMenuItem {
public:
	// The item owns the message.
	TranslatorMenuItem(const char* label, BMessage* message, uint32 translatorID);
	virtual ~TranslatorMenuItem();

	translator_id fTranslatorID;
};

#endif
