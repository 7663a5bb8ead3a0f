#ifndef LUMO_SETTINGS_CONTROL_H
#define LUMO_SETTINGS_CONTROL_H

// One control of a translator's settings view, as the translator describes
// it: a number field, a check box or a menu of named values over one of its
// TranslatorSettings. The description is plain data, so that a translator
// module says what its view holds without linking the views that show it
// (SettingsViews.h).

#include <utility>
#include <vector>

struct SettingsControl {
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

#endif
