/*
 * Extends the file panel with a format menu and a settings button, and keeps the save message in
 * step with the marked format. The constructor shifts the panel's own views under the window lock,
 * then BuildMenu fills the menu from the roster. Choosing a format sends a message to this
 * handler, which rebuilds the save message and sets the extension through SetSaveMessage. The
 * panel window and the settings window are both reached through messengers later, since either may
 * be gone by then.
 */
#include "TranslatorSavePanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <Alert.h>
#include <Button.h>
#include <Font.h>
#include <MenuField.h>
#include <Message.h>
#include <OS.h>
#include <PopUpMenu.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>
#include <View.h>
#include <Window.h>

#include "SaveRoster.h"
#include "TranslatorMenuItem.h"

namespace {

void (*sWindowHook)(BWindow*) = nullptr;

// Moves or shortens one of the file panel's own views, when it has it.
BView* adjust(BView* background, const char* name, float dx, float dy, bool resize)
{
	BView* view = background->FindView(name);
	if (view == nullptr)
		return nullptr;
	if (resize)
		view->ResizeBy(dx, dy);
	else
		view->MoveBy(dx, dy);
	return view;
}

// The extension files of a format carry, from its MIME type: the customary
// one where it differs from the subtype, else the subtype without "x-".
std::string extension_for(const translation_format& format)
{
	static const struct {
		const char* mime;
		const char* extension;
	} kCustomary[] = {
		{"image/jpeg", "jpg"},
		{"image/tiff", "tif"},
		{"image/svg+xml", "svg"},
	};
	for (const auto& c : kCustomary) {
		if (strcmp(format.MIME, c.mime) == 0)
			return c.extension;
	}
	const char* slash = strchr(format.MIME, '/');
	if (slash == nullptr)
		return std::string();
	// For "image/x-tga" this ends as "tga"; a subtype with other characters in it, as in
	// "image/vnd.wap.wbmp", gives no extension.
	std::string subtype = slash + 1;
	if (subtype.rfind("x-", 0) == 0)
		subtype = subtype.substr(2);
	for (char c : subtype) {
		if (!isalnum(static_cast<unsigned char>(c)))
			return std::string();
	}
	return subtype;
}

}  // namespace

void TranslatorSavePanel::SetWindowHook(void (*hook)(BWindow*))
{
	sWindowHook = hook;
}

TranslatorSavePanel::TranslatorSavePanel(const char* name, BMessenger* target,
	entry_ref* startDirectory, uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message,
	BRefFilter* filter, bool modal, bool hideWhenDone)
	:
	BFilePanel(B_SAVE_PANEL, target, startDirectory, nodeFlavors, allowMultipleSelection,
		message, filter, modal, hideWhenDone),
	BHandler(name),
	fSettingsWindow(nullptr),
	fFormatMenu(nullptr),
	fFormatField(nullptr),
	fSaveWhat(0)
{
	BWindow* window = Window();
	if (window == nullptr)
		return;
	fWindowMessenger = BMessenger(window);
	// The views belong to the window's thread, so they are changed under its lock, and each way
	// out below has to release it.
	if (!fWindowMessenger.LockTarget())
		return;
	if (sWindowHook != nullptr)
		sWindowHook(window);

	window->SetTitle("Save Image");

	BView* background = window->ChildAt(0);
	BView* cancel = nullptr;
	BView* textView = nullptr;
	BView* hScrollBar = nullptr;
	if (background != nullptr) {
		// The list and its vertical scroll bar give up 10 pixels of height and the name field goes
		// down by 10, making room for the format field.
		adjust(background, "PoseView", 0, -10, true);
		cancel = adjust(background, "cancel button", 0, -10, false);
		adjust(background, "default button", 0, -10, false);
		hScrollBar = adjust(background, "HScrollBar", 0, -10, false);
		adjust(background, "VScrollBar", 0, -10, true);
		adjust(background, "CountVw", 0, -10, false);
		textView = adjust(background, "text view", 0, 10, false);
	}

	// Comes before the SetTarget calls for the button and the menu items, because a handler
	// without a looper cannot be a message target.
	window->AddHandler(this);

	// The added controls are placed by these three views. Without them no menu is made, and
	// GetOutputFormat answers 0.
	if (cancel == nullptr || textView == nullptr || hScrollBar == nullptr) {
		printf("Couldn't find necessary controls.\n");
		fflush(stdout);
		window->Unlock();
		return;
	}

	BRect frame = cancel->Frame();
	// At least 75 wide, ending 10 left of the cancel button: with that button at 300 and a width
	// of 75, it spans 215 to 290.
	float width = std::max(75.0f, be_plain_font->StringWidth("Settings...") + 20);
	frame.right = frame.left - 10;
	frame.left = frame.right - width;
	BButton* settings = new BButton(frame, "Settings", "Settings...",
		new BMessage(kSavePanelSettings), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM,
		B_WILL_DRAW | B_NAVIGABLE);
	background->AddChild(settings);
	settings->SetTarget(this);

	BuildMenu();

	BRect textFrame = textView->Frame();
	BRect barFrame = hScrollBar->Frame();
	BRect fieldFrame(textFrame.left, barFrame.bottom + 5, textFrame.right, barFrame.bottom + 15);
	fFormatField = new BMenuField(fieldFrame, "FormatMenuField", "Format:", fFormatMenu,
		B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_NAVIGABLE);
	background->AddChild(fFormatField);
	fFormatField->SetDivider(be_plain_font->StringWidth("Format:") + 7);

	// Kept because SetSaveMessage builds a new message each time and takes only the what code from
	// the original.
	fSaveWhat = message != nullptr ? message->what : 0;
	SetSaveMessage();

	BRect bounds = window->Bounds();
	// Keeps the name field clear of the settings button. With the window's right edge at 400, the
	// button at 215 and the field ending at 220, this is 400 - 215 + 10 + 220 = 415, so the window
	// is widened.
	float minWidth = (bounds.right - settings->Frame().left + 10) + textView->Frame().right;
	window->SetSizeLimits(minWidth, 10000, 250, 10000);
	if (minWidth > std::ceil(bounds.right - bounds.left) + 1)
		window->ResizeTo(minWidth, 300);

	window->Unlock();
}

TranslatorSavePanel::~TranslatorSavePanel()
{
	// The handler leaves the panel window's looper before either part goes;
	// a window that is gone already took its handlers with it.
	if (fWindowMessenger.LockTarget()) {
		BWindow* window = Window();
		if (Looper() == window)
			window->RemoveHandler(this);
		window->Unlock();
	}
}

void TranslatorSavePanel::SetSaveMessage()
{
	BMessage save(fSaveWhat);
	uint32 id = GetOutputFormat();
	save.AddData("translator_id", B_RAW_TYPE, &id, sizeof(id), true, 1);
	SetMessage(&save);
	SetSaveExtension(MarkedExtension().c_str());
}

std::string TranslatorSavePanel::MarkedExtension()
{
	// An unmarked menu looks up 0; an ID that is not in the map gives an empty extension.
	auto it = fExtensions.find(GetOutputFormat());
	return it != fExtensions.end() ? it->second : std::string();
}

void TranslatorSavePanel::SetPictureName(const char* name)
{
	if (name == nullptr)
		return;
	// The text goes in first, because the extension is applied to the name in the field.
	SetSaveText(name);
	SetSaveExtension(MarkedExtension().c_str());
}

void TranslatorSavePanel::BuildMenu()
{
	// The two flags ask for radio mode, which keeps a single item marked, and for the marked
	// item's label to be shown.
	fFormatMenu = new BPopUpMenu("FormatPopUpMenu", true, true, B_ITEMS_IN_COLUMN);

	BTranslatorRoster* roster = save_roster();
	translator_id* ids = nullptr;
	int32 count = 0;
	// A roster that fails leaves the menu empty; the panel still opens.
	if (roster->GetAllTranslators(&ids, &count) != B_OK)
		count = 0;
	for (int32 i = 0; i < count; i++) {
		const translation_format* formats = nullptr;
		int32 formatCount = 0;
		if (roster->GetOutputFormats(ids[i], &formats, &formatCount) != B_OK || formats == nullptr)
			continue;
		for (int32 f = 0; f < formatCount; f++) {
			// Passes over the plain bitmap type and formats of other groups. The break below stops
			// at the first match, which keeps one item and one extension for each translator ID.
			if (formats[f].group != B_TRANSLATOR_BITMAP || formats[f].type == B_TRANSLATOR_BITMAP)
				continue;
			TranslatorMenuItem* item = new TranslatorMenuItem(formats[f].name,
				new BMessage(kSavePanelFormat), ids[i]);
			item->SetTarget(this);
			fFormatMenu->AddItem(item);
			fExtensions[ids[i]] = extension_for(formats[f]);
			break;
		}
	}
	delete[] ids;

	if (fFormatMenu->ItemAt(0) != nullptr)
		fFormatMenu->ItemAt(0)->SetMarked(true);
}

uint32 TranslatorSavePanel::GetOutputFormat()
{
	if (fFormatMenu == nullptr)
		return 0;
	TranslatorMenuItem* item = dynamic_cast<TranslatorMenuItem*>(fFormatMenu->FindMarked());
	return item != nullptr ? item->fTranslatorID : 0;
}

void TranslatorSavePanel::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kSavePanelFormat:
			SetSaveMessage();
			break;
		case kSavePanelSettings:
			TranslatorSettings();
			break;
		default:
			BHandler::MessageReceived(message);
			break;
	}
}

void TranslatorSavePanel::TranslatorSettings()
{
	translator_id translator = GetOutputFormat();
	// Covers 240 x 240 pixels, for a translator that sets no extent of its own.
	BRect extent(0, 0, 239, 239);
	BView* view = nullptr;
	status_t status
		= save_roster()->MakeConfigurationView(translator, nullptr, &view, &extent);
	if (status != B_OK || view == nullptr) {
		// No window will take a view that came with an error, so it is deleted here.
		delete view;
		BAlert* alert = new BAlert(nullptr, kits_strerror(status), "OK", nullptr, nullptr,
			B_WIDTH_AS_USUAL, B_INFO_ALERT);
		alert->Go();
		return;
	}

	// One settings window at a time; one the user closed is gone already.
	if (fSettingsWindow != nullptr && fSettingsMessenger.LockTarget())
		fSettingsWindow->Quit();

	fSettingsWindow = new BWindow(extent, "Translator Settings", B_TITLED_WINDOW_LOOK,
		B_NORMAL_WINDOW_FEEL, B_NOT_ZOOMABLE | B_NOT_RESIZABLE, B_CURRENT_WORKSPACE);
	fSettingsMessenger = BMessenger(fSettingsWindow);
	fSettingsWindow->AddChild(view);
	// Whatever origin the translator gave the view, it fills the window from the corner.
	view->MoveTo(0, 0);
	view->ResizeTo(extent.right - extent.left, extent.bottom - extent.top);
	fSettingsWindow->MoveTo(100, 100);
	fSettingsWindow->Show();
}
