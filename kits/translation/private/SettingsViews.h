#ifndef LUMO_SETTINGS_VIEWS_H
#define LUMO_SETTINGS_VIEWS_H

// The configuration views of the translators. A view is drawn by the
// interface kit, outside the kits' core that the translator modules link,
// so that a decoder process, which never shows one, loads no drawing
// library: the view's maker (LibrarySettingsView) is set here when the
// full kits library is loaded, and a translator asks for its view here.

#include <memory>
#include <vector>

#include <Rect.h>
#include <SupportDefs.h>

#include "SettingsControl.h"

class BView;
class TranslatorSettings;

class SettingsViews {
public:
	using MakeFunction = BView* (*)(BRect frame, const char* title,
		std::shared_ptr<TranslatorSettings> settings, std::vector<SettingsControl> controls);

	static void Install(MakeFunction make);

	// A new view (the caller's) of controls over settings in frame, or
	// B_NO_TRANSLATOR and null where views cannot be made.
	static status_t Make(BRect frame, const char* title,
		std::shared_ptr<TranslatorSettings> settings, std::vector<SettingsControl> controls,
		BView** outView);

	// The frame a view of `controls` needs when the caller names none.
	static BRect PreferredFrame(size_t controls);

	// The layout: the title above, then a row per control.
	static constexpr float kMargin = 10;
	static constexpr float kTop = 40;
	static constexpr float kRowHeight = 30;

private:
	SettingsViews() = delete;
};

#endif
