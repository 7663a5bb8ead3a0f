/*
 * Shows the compression level and interlacing as controls and passes each change straight on to
 * the translator. The constructor takes the starting values from the translator, AttachedToWindow
 * directs the controls' messages to this view, and MessageReceived hands over the new value.
 */
#include "PNGSettingsView.h"

#include <cstdio>

#include <CheckBox.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <PopUpMenu.h>
#include <StringView.h>

#include "PNGTranslator.h"

PNGSettingsView::PNGSettingsView(BRect frame, PNGTranslator* translator)
	: BView(frame, "PNG settings", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), fTranslator(translator)
{
	const float width = frame.Width();
	AddChild(new BStringView(BRect(10, 10, width - 10, 26), "title", "PNG images"));

	auto* menu = new BPopUpMenu("levels");
	for (int32 level = 0; level <= 9; level++) {
		char label[32];
		snprintf(label, sizeof(label), "%d%s", int(level),
			level == 0   ? " (none)"
				: level == 1 ? " (fastest)"
				: level == 9 ? " (smallest)"
							 : "");
		auto* message = new BMessage(kCompressionChanged);
		// The level travels in the item's message, so MessageReceived need not work it out from
		// the label or the item's place.
		message->AddInt32("level", level);
		auto* item = new BMenuItem(label, message);
		item->SetMarked(level == translator->Compression());
		menu->AddItem(item);
	}
	fCompression = new BMenuField(BRect(10, 40, width - 10, 60), "compression", "Compression:",
		menu);
	fCompression->SetDivider(90);
	AddChild(fCompression);

	fInterlaced = new BCheckBox(BRect(10, 70, width - 10, 88), "interlaced",
		"Interlaced (Adam7)", new BMessage(kInterlaceChanged));
	fInterlaced->SetValue(translator->Interlaced() ? B_CONTROL_ON : B_CONTROL_OFF);
	AddChild(fInterlaced);

	AddChild(new BStringView(BRect(10, 100, width - 10, 116), "note",
		"Applies to the next saves."));
}

void PNGSettingsView::AttachedToWindow()
{
	SetViewColor(ui_color_panel_background());
	// Done here and not in the constructor because a target must already belong to a window's
	// looper for messages to reach it.
	fCompression->Menu()->SetTargetForItems(this);
	fInterlaced->SetTarget(this);
}

void PNGSettingsView::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kCompressionChanged: {
			int32 level = 0;
			// A message without the field changes nothing.
			if (message->FindInt32("level", &level) == B_OK)
				fTranslator->SetCompression(level);
			break;
		}
		case kInterlaceChanged:
			// This message carries no value; the check box has already switched when it is sent.
			fTranslator->SetInterlaced(fInterlaced->Value() == B_CONTROL_ON);
			break;
		default:
			BView::MessageReceived(message);
			break;
	}
}
