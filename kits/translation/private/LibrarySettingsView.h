#ifndef LUMO_LIBRARY_SETTINGS_VIEW_H
#define LUMO_LIBRARY_SETTINGS_VIEW_H

// The settings view of the translators (SettingsViews.h makes it for
// them): one control per setting, a number field, a check box or a menu of
// named values, each change written to the translator's settings at once
// so that it applies to the saves that follow. The view shares the
// settings, so it may outlive the translator.

#include <View.h>

#include <memory>
#include <vector>

#include <SettingsControl.h>
#include <TranslatorSettings.h>

class BCheckBox;
class BMenuField;
class BTextControl;

class LibrarySettingsView : public BView {
public:
	using Control = SettingsControl;

	LibrarySettingsView(BRect frame, const char* title,
		std::shared_ptr<TranslatorSettings> settings, std::vector<Control> controls);

	void AttachedToWindow() override;
	void MessageReceived(BMessage* message) override;

	enum {
		kNumberChanged = 'LSnm',
		kNumberEntered = 'LSne',
		kCheckBoxChanged = 'LSck',
		kChoiceChanged = 'LSch',
	};

private:
	void _UpdateEnabling();

	std::shared_ptr<TranslatorSettings> fSettings;
	std::vector<Control> fControls;
	std::vector<BView*> fViews; // one per control, in order
};

#endif
