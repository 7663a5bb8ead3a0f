/*
 * Builds a small panel of controls filled from the translator's current values, then writes edits
 * back as the controls' messages arrive. The translator holds the settings; the view keeps no
 * copy, so the field can briefly show text that is not in force.
 */
#include "JPEGSettingsView.h"

#include <cstdio>
#include <cstdlib>

#include <CheckBox.h>
#include <Message.h>
#include <StringView.h>
#include <TextControl.h>

#include "JPEGTranslator.h"

JPEGSettingsView::JPEGSettingsView(BRect frame, JPEGTranslator* translator)
	: BView(frame, "JPEG settings", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), fTranslator(translator)
{
	const float width = frame.Width();
	AddChild(new BStringView(BRect(10, 10, width - 10, 26), "title", "JPEG images"));

	// Sixteen bytes hold any 32-bit integer, sign and terminator included.
	char text[16];
	snprintf(text, sizeof(text), "%d", int(translator->Quality()));
	fQuality = new BTextControl(BRect(10, 40, width - 10, 60), "quality", "Quality (1-100):",
		text, new BMessage(kQualityEntered));
	// Sent on edits, while the constructor's message waits for Enter.
	fQuality->SetModificationMessage(new BMessage(kQualityChanged));
	fQuality->SetDivider(110);
	AddChild(fQuality);

	fProgressive = new BCheckBox(BRect(10, 70, width - 10, 88), "progressive", "Progressive",
		new BMessage(kProgressiveChanged));
	fProgressive->SetValue(translator->Progressive() ? B_CONTROL_ON : B_CONTROL_OFF);
	AddChild(fProgressive);

	AddChild(new BStringView(BRect(10, 100, width - 10, 116), "note",
		"Applies to the next saves."));
}

void JPEGSettingsView::AttachedToWindow()
{
	SetViewColor(ui_color_panel_background());
	// Controls otherwise send to the window, and a view can be a target only once it belongs to
	// one.
	fQuality->SetTarget(this);
	fProgressive->SetTarget(this);
}

void JPEGSettingsView::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kQualityChanged: {
			// Half-typed text, or a number below the range, keeps the last
			// good value. A number above it cannot come back by typing on,
			// so the field shows the maximum at once.
			const char* text = fQuality->Text();
			char* end = nullptr;
			long quality = strtol(text, &end, 10);
			// Rejects empty text and trailing characters such as "12x".
			if (end == text || *end != '\0')
				break;
			// Digits too long for a long land here too, since strtol returns LONG_MAX.
			if (quality > 100) {
				fTranslator->SetQuality(100);
				fQuality->SetText("100");
			} else if (quality >= 1) {
				fTranslator->SetQuality(int32(quality));
			}
			break;
		}
		case kQualityEntered: {
			// Enter shows the quality in force.
			char text[16];
			// With 90 in force, typing 0 and pressing Enter brings back 90.
			snprintf(text, sizeof(text), "%d", int(fTranslator->Quality()));
			fQuality->SetText(text);
			break;
		}
		case kProgressiveChanged:
			fTranslator->SetProgressive(fProgressive->Value() == B_CONTROL_ON);
			break;
		default:
			BView::MessageReceived(message);
			break;
	}
}
