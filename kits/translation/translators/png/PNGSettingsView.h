#ifndef LUMO_PNG_SETTINGS_VIEW_H
#define LUMO_PNG_SETTINGS_VIEW_H

// The PNG translator's settings: compression level and interlacing, given
// to the translator at once for the saves that follow. The view must not
// outlive its translator.

#include <View.h>

class BCheckBox;
class BMenuField;
class PNGTranslator;

class PNGSettingsView : public BView {
public:
	PNGSettingsView(BRect frame, PNGTranslator* translator);

	void AttachedToWindow() override;
	void MessageReceived(BMessage* message) override;

	enum {
		kCompressionChanged = 'PCmp', // field "level": 0..9
		kInterlaceChanged = 'PInt',
	};

private:
	PNGTranslator* fTranslator;
	BMenuField* fCompression;
	BCheckBox* fInterlaced;
};

#endif
