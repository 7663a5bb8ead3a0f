#ifndef LUMO_LIBRARY_SETTINGS_VIEW_H
#define LUMO_LIBRARY_SETTINGS_VIEW_H

// The settings view of the TIFF, WebP, HEIF/AVIF and JPEG XL translators:
// one control per setting, a number field, a check box or a menu of named
// values, each change written to the translator's settings at once so that
// it applies to the saves that follow. The view shares the settings, so it
// may outlive the translator.

#include <View.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <TranslatorSettings.h>

class BCheckBox;
class BMenuField;
class BTextControl;

class LibrarySettingsView : public BView {
public:
	struct Control {
		enum Kind { kNumber, kCheckBox, kChoice };
		Kind kind;
		const char* setting; // the settings name, also the control's view name
		const char* label;
		// kChoice: the menu's labels and their values.
		std::vector<std::pair<const char*, double>> choices = {};
		// kCheckBox: a number control disabled while this box is on
		// (JPEG XL's distance while lossless), or null.
		const char* disables = nullptr;
	};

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

	// The frame a view of `controls` needs, for MakeConfigurationView.
	static BRect PreferredFrame(size_t controls);

private:
	void _UpdateEnabling();

	std::shared_ptr<TranslatorSettings> fSettings;
	std::vector<Control> fControls;
	std::vector<BView*> fViews; // one per control, in order
};

#endif
