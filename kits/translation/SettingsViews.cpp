/*
 * Holds the factory that makes settings views, so callers need not know the class behind them.
 */
#include "SettingsViews.h"

#include <algorithm>
#include <utility>

#include <TranslatorSettings.h>

namespace {

// Set while the libraries are loaded, before main() and any other thread.
SettingsViews::MakeFunction sMake = nullptr;

} // namespace

void SettingsViews::Install(MakeFunction make)
{
	sMake = make;
}

status_t SettingsViews::Make(BRect frame, const char* title,
	std::shared_ptr<TranslatorSettings> settings, std::vector<SettingsControl> controls,
	BView** outView)
{
	if (outView == nullptr)
		return B_BAD_VALUE;
	*outView = nullptr;
	if (sMake == nullptr)
		return B_NO_TRANSLATOR;
	*outView = sMake(frame, title, std::move(settings), std::move(controls));
	return *outView != nullptr ? B_OK : B_NO_MEMORY;
}

BRect SettingsViews::PreferredFrame(size_t controls)
{
	// BRect edges are inclusive, so 239 means 240 pixels. The 40 below the rows leaves room for
	// the note under the last control.
	return BRect(0, 0, 239, std::max(239.0f, kTop + controls * kRowHeight + 40));
}
