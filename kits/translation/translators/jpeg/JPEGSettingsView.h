#ifndef LUMO_JPEG_SETTINGS_VIEW_H
#define LUMO_JPEG_SETTINGS_VIEW_H

// The JPEG translator's settings: quality and progressive. Each change
// goes to the translator at once and applies to the saves that follow.
// The view must not outlive its translator (the default roster's live as
// long as the process).

#include <View.h>

class BCheckBox;
class BTextControl;
class JPEGTranslator;

class JPEGSettingsView : public BView {
public:
	JPEGSettingsView(BRect frame, JPEGTranslator* translator);

	void AttachedToWindow() override;
	void MessageReceived(BMessage* message) override;

	enum {
		kQualityChanged = 'JQua',
		kQualityEntered = 'JQen',
		kProgressiveChanged = 'JPrg',
	};

private:
	JPEGTranslator* fTranslator;
	BTextControl* fQuality;
	BCheckBox* fProgressive;
};

#endif
