/*
 * Gives the default answers for translators without a settings view or signatures.
 */
#include <Translator.h>

status_t BTranslator::MakeConfigurationView(BMessage*, BView** outView, BRect*)
{
	if (outView != nullptr)
		*outView = nullptr;
	return B_NO_TRANSLATOR;
}

const translator_signature* BTranslator::Signatures(int32* outCount) const
{
	if (outCount != nullptr)
		*outCount = 0;
	return nullptr;
}
