#include <Translator.h>

status_t BTranslator::MakeConfigurationView(BMessage*, BView** outView, BRect*)
{
	if (outView != nullptr)
		*outView = nullptr;
	return B_NO_TRANSLATOR;
}
