/*
 * Builds a settings panel from a list of controls, one row each, and writes what the user changes
 * straight into a shared TranslatorSettings. The message of a control carries its index, by which
 * MessageReceived finds both the description in fControls and the widget in fViews, so the two
 * vectors must stay parallel. A static object registers a factory with SettingsViews, which lets
 * other code obtain this view without naming its class.
 */
#include "LibrarySettingsView.h"

#include <CheckBox.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <PopUpMenu.h>
#include <StringView.h>
#include <TextControl.h>

#include "SettingsViews.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr float kMargin = SettingsViews::kMargin;
constexpr float kRowHeight = SettingsViews::kRowHeight;
constexpr float kTop = SettingsViews::kTop;

std::string
FormatNumber(double value)
{
	// "%g" keeps six significant digits and drops trailing zeros: 80.0 reads "80" and 0.5 reads
	// "0.5".
	char text[32];
	snprintf(text, sizeof(text), "%g", value);
	return text;
}

// From the moment this library is loaded, the translators have views.
struct SettingsViewsForTranslators {
	SettingsViewsForTranslators()
	{
		SettingsViews::Install([](BRect frame, const char* title,
			std::shared_ptr<TranslatorSettings> settings,
			std::vector<SettingsControl> controls) -> BView* {
			return new LibrarySettingsView(frame, title, std::move(settings), std::move(controls));
		});
	}
} sSettingsViewsForTranslators;

} // namespace

LibrarySettingsView::LibrarySettingsView(BRect frame, const char* title,
	std::shared_ptr<TranslatorSettings> settings, std::vector<Control> controls)
	:
	BView(frame, title, B_FOLLOW_ALL_SIDES, B_WILL_DRAW),
	fSettings(std::move(settings)),
	fControls(std::move(controls))
{
	const float width = frame.Width();
	AddChild(new BStringView(BRect(kMargin, 10, width - kMargin, 26), "title", title));
	float top = kTop;
	// `top` moves on with the index, so after the loop it is the first free position, where the
	// note goes.
	for (size_t i = 0; i < fControls.size(); i++, top += kRowHeight) {
		const Control& control = fControls[i];
		BRect row(kMargin, top, width - kMargin, top + 20);
		const double value = fSettings->Value(control.setting);
		BView* view = nullptr;
		switch (control.kind) {
			case Control::kNumber: {
				// A number field needs two messages: this one for each edit of the text, and
				// `entered` for when the field is invoked.
				auto* message = new BMessage(kNumberChanged);
				message->AddInt32("index", int32(i));
				auto* entered = new BMessage(kNumberEntered);
				entered->AddInt32("index", int32(i));
				auto* field = new BTextControl(row, control.setting, control.label,
					FormatNumber(value).c_str(), entered);
				field->SetModificationMessage(message);
				field->SetDivider(120);
				view = field;
				break;
			}
			case Control::kCheckBox: {
				auto* message = new BMessage(kCheckBoxChanged);
				message->AddInt32("index", int32(i));
				auto* box = new BCheckBox(row, control.setting, control.label, message);
				box->SetValue(value != 0 ? B_CONTROL_ON : B_CONTROL_OFF);
				view = box;
				break;
			}
			case Control::kChoice: {
				auto* menu = new BPopUpMenu(control.setting);
				for (const auto& [label, choice] : control.choices) {
					auto* message = new BMessage(kChoiceChanged);
					message->AddInt32("index", int32(i));
					message->AddDouble("value", choice);
					auto* item = new BMenuItem(label, message);
					// The comparison is exact, so an item starts out marked only if the setting
					// holds precisely its value.
					item->SetMarked(choice == value);
					menu->AddItem(item);
				}
				auto* field = new BMenuField(row, control.setting, control.label, menu);
				field->SetDivider(120);
				view = field;
				break;
			}
		}
		AddChild(view);
		// The static_casts further down go by the control's kind alone, so the view pushed here
		// must be of the class that kind implies.
		fViews.push_back(view);
	}
	AddChild(new BStringView(BRect(kMargin, top + 10, width - kMargin, top + 26), "note",
		"Applies to the next saves."));
	// Setting the starting values sends no message to this view, so fields that a ticked box
	// disables are brought in line here.
	_UpdateEnabling();
}

void
LibrarySettingsView::AttachedToWindow()
{
	SetViewColor(ui_color_panel_background());
	// Without an explicit target the controls would send their messages to the window. A menu
	// field is no BControl; its menu's items are targeted instead.
	for (size_t i = 0; i < fControls.size(); i++) {
		switch (fControls[i].kind) {
			case Control::kNumber:
			case Control::kCheckBox:
				static_cast<BControl*>(fViews[i])->SetTarget(this);
				break;
			case Control::kChoice:
				static_cast<BMenuField*>(fViews[i])->Menu()->SetTargetForItems(this);
				break;
		}
	}
}

void
LibrarySettingsView::MessageReceived(BMessage* message)
{
	int32 index = -1;
	// Foreign messages, and ours with a missing or impossible index, go to the base class. The
	// sign is tested before the cast, which would turn -1 into a huge number.
	if ((message->what != kNumberChanged && message->what != kNumberEntered
			&& message->what != kCheckBoxChanged && message->what != kChoiceChanged)
		|| message->FindInt32("index", &index) != B_OK || index < 0
		|| size_t(index) >= fControls.size()) {
		BView::MessageReceived(message);
		return;
	}
	const Control& control = fControls[size_t(index)];
	switch (message->what) {
		case kNumberChanged: {
			// Half-typed text keeps the last good value; the settings clamp
			// what is out of range. A number above the range cannot come
			// back into it by typing on, so the field shows the maximum at
			// once rather than a value that is not the one in force.
			auto* field = static_cast<BTextControl*>(fViews[size_t(index)]);
			const char* text = field->Text();
			char* end = nullptr;
			double value = strtod(text, &end);
			// The whole text must be one finite number: "12" passes, "12a" leaves `end` on the
			// "a", an empty field leaves `end` at `text`, and "1e999" overflows to infinity.
			if (end != text && *end == '\0' && std::isfinite(value)) {
				fSettings->SetValue(control.setting, value);
				double kept = fSettings->Value(control.setting);
				// With a range of 10 to 100, typing 150 stores 100 and the field changes to "100".
				// Typing 1 on the way to 15 stores 10 but leaves the "1" alone, or the user could
				// never finish the number.
				if (value > kept)
					field->SetText(FormatNumber(kept).c_str());
			}
			break;
		}
		case kNumberEntered:
			// Enter shows what is in force: a number below the range, or
			// text that is none, gives way to it.
			static_cast<BTextControl*>(fViews[size_t(index)])
				->SetText(FormatNumber(fSettings->Value(control.setting)).c_str());
			break;
		case kCheckBoxChanged:
			fSettings->SetValue(control.setting,
				static_cast<BCheckBox*>(fViews[size_t(index)])->Value() == B_CONTROL_ON ? 1 : 0);
			_UpdateEnabling();
			break;
		case kChoiceChanged: {
			double value = 0;
			if (message->FindDouble("value", &value) == B_OK)
				fSettings->SetValue(control.setting, value);
			break;
		}
	}
}

void
LibrarySettingsView::_UpdateEnabling()
{
	// A check box names the setting it disables, and the number field with that name is greyed
	// while the box is on. Fields are matched by name, not by position, so the order of the
	// controls is free; check boxes and choices of that name are left as they are.
	for (size_t i = 0; i < fControls.size(); i++) {
		if (fControls[i].kind != Control::kCheckBox || fControls[i].disables == nullptr)
			continue;
		const bool on = static_cast<BCheckBox*>(fViews[i])->Value() == B_CONTROL_ON;
		for (size_t j = 0; j < fControls.size(); j++) {
			if (fControls[j].kind == Control::kNumber
				&& strcmp(fControls[j].setting, fControls[i].disables) == 0)
				static_cast<BControl*>(fViews[j])->SetEnabled(!on);
		}
	}
}
