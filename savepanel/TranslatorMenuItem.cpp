/*
 * Builds a menu item without a shortcut that remembers its translator's ID.
 */
#include "TranslatorMenuItem.h"

TranslatorMenuItem::TranslatorMenuItem(const char* label, BMessage* message, uint32 translatorID)
	:
	BMenuItem(label, message, 0, 0),
	fTranslatorID(translatorID)
{
}

TranslatorMenuItem::~TranslatorMenuItem()
{
}
