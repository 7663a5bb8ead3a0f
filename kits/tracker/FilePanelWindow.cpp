/*
 * Builds the panel's window and turns keys, clicks and typed paths into a folder listing, a choice
 * or a cancel. Controls post messages that MessageReceived() routes to the private steps.
 * SetDirectory() is the one place that lists a folder, and it renews the list, path menu and count
 * together. _Confirm() checks the name or selection and asks before replacing a file; then _Send()
 * delivers through the panel's hook and _Done() hides the window. The views must exist before the
 * first SetDirectory(), and calls forwarded by BFilePanel arrive with the window locked.
 */
#include "FilePanelWindow.h"

#include "PoseView.h"
#include "ReceivedFiles.h"

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <Button.h>
#include <Directory.h>
#include <Invoker.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Path.h>
#include <PopUpMenu.h>
#include <ScrollBar.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Codes of the window's private messages, sent by its controls, its list, its path menu and the
// replace alert back to MessageReceived().
enum {
	kConfirm = 'fpOK',
	kCancel = 'fpCN',
	kParent = 'fpUP',
	kSetDirectory = 'fpSD',
	kSelectionChanged = 'fpSL',
	kOpenEntry = 'fpOP',
	kReplaceAnswer = 'fpRA',
	kLocationEntered = 'fpLC',
};

const float kMargin = 8;
const float kButtonWidth = 80;
const float kButtonHeight = 24;
const float kCountWidth = 80;

// The column titles above the list; they follow its horizontal scrolling.
class TitleView : public BView {
public:
	TitleView(BRect frame, PoseView* poses)
		: BView(frame, "TitleView", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW),
		  fPoses(poses)
	{
		SetViewColor(kPanelBackground);
		SetLowColor(kPanelBackground);
	}

	void Draw(BRect) override
	{
		// The list's left bound is how far it has been scrolled, so subtracting it keeps the
		// titles over their columns: scrolled by 50, "Modified" moves from 386 to 336.
		float offset = fPoses->Bounds().left;
		SetHighColor(kPanelBackground);
		FillRect(Bounds());
		SetHighColor(0, 0, 0);
		float baseline = Bounds().bottom - 3;
		DrawString("Name", BPoint(24 - offset, baseline));
		DrawString("Size", BPoint(370 - StringWidth("Size") - offset, baseline));
		DrawString("Modified", BPoint(386 - offset, baseline));
	}

private:
	PoseView* fPoses;
};

// Where a panel made without a folder opens: the folder of the last file
// the application received, else the current directory.
std::string default_directory()
{
	std::string received = received_files_folder();
	if (!received.empty()) {
		BDirectory directory(received.c_str());
		if (directory.InitCheck() == B_OK)
			return directory.DirectoryPath();
	}
	char cwd[B_PATH_NAME_LENGTH];
	if (getcwd(cwd, sizeof(cwd)) != nullptr)
		return cwd;
	return "/";
}

// Where the extension of a file name starts (at its dot), or npos for a
// name without one.
size_t extension_start(const std::string& name)
{
	// Only the last dot counts. "photo.jpeg" gives 5; ".profile", "name." and "notes.backup" (six
	// characters) give npos.
	size_t dot = name.rfind('.');
	if (dot == std::string::npos || dot == 0)
		return std::string::npos;
	size_t length = name.size() - dot - 1;
	if (length < 1 || length > 5)
		return std::string::npos;
	bool letter = false;
	for (size_t i = dot + 1; i < name.size(); i++) {
		// isalnum() and isalpha() are undefined for negative values, which a plain char may hold
		// for bytes above 127.
		unsigned char c = static_cast<unsigned char>(name[i]);
		if (!isalnum(c))
			return std::string::npos;
		letter = letter || isalpha(c);
	}
	// Digits alone are no extension, so "v1.25" has none while "song.mp3" has one.
	return letter ? dot : std::string::npos;
}

}  // namespace

FilePanelWindow::FilePanelWindow(BFilePanel* panel, file_panel_mode mode, uint32 nodeFlavors,
	bool multipleSelection, bool modal)
	: BWindow(BRect(120, 120, 120 + 559, 120 + 399), mode == B_SAVE_PANEL ? "Save" : "Open",
		  B_TITLED_WINDOW_LOOK, modal ? B_MODAL_APP_WINDOW_FEEL : B_NORMAL_WINDOW_FEEL, 0),
	  fPanel(panel),
	  fMode(mode),
	  fFlavors(nodeFlavors != 0 ? nodeFlavors : uint32(B_FILE_NODE)),
	  fMessage(mode == B_SAVE_PANEL ? B_SAVE_REQUESTED : B_REFS_RECEIVED)
{
	// The views come first because SetDirectory() writes into them. Several entries can be
	// selected only in open mode.
	_Build(multipleSelection && mode == B_OPEN_PANEL);
	SetSizeLimits(360, 10000, 250, 10000);
	// Noted before the folder is read, so a file received in between still shows up as a newer
	// generation at the next Show().
	received_files_folder(&fReceivedGeneration);
	SetDirectory(default_directory());
}

void FilePanelWindow::FollowReceivedFiles()
{
	if (!fFollowsReceived)
		return;
	uint64 generation = 0;
	std::string folder = received_files_folder(&generation);
	if (generation == fReceivedGeneration)
		return;
	// Stored even if the folder then fails to open, so the same one is not tried again at each
	// Show().
	fReceivedGeneration = generation;
	SetDirectory(folder);
}

FilePanelWindow::~FilePanelWindow()
{
}

void FilePanelWindow::_Build(bool multipleSelection)
{
	// Positions are worked out once for the first size; the B_FOLLOW flags keep them right when
	// the window is resized. With bounds 0..559 by 0..399, right is 551 and the list starts at 36
	// + 32 = 68.
	BRect bounds = Bounds();
	fBackground = new BView(bounds, "Background", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	fBackground->SetViewColor(kPanelBackground);
	AddChild(fBackground);
	float right = bounds.right - kMargin;
	float bottom = bounds.bottom;

	// The way up and the menu of the current path.
	fParentButton = new BButton(BRect(kMargin, kMargin, kMargin + 50, kMargin + kButtonHeight),
		"ParentButton", "Up", new BMessage(kParent));
	fBackground->AddChild(fParentButton);
	fPathMenu = new BPopUpMenu("path");
	fPathField = new BMenuField(
		BRect(kMargin + 60, kMargin, right, kMargin + kButtonHeight), "DirMenuField", nullptr,
		fPathMenu, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
	fPathField->SetDivider(0);
	fBackground->AddChild(fPathField);
	// Shares the path field's frame and starts hidden; _ShowLocation() and _HideLocation() swap
	// the two so that one is visible at a time.
	fLocationControl = new BTextControl(fPathField->Frame(), "LocationField", nullptr, "",
		new BMessage(kLocationEntered), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
	fLocationControl->SetDivider(0);
	fLocationControl->Hide();
	fBackground->AddChild(fLocationControl);

	// A line for what the panel has to tell.
	float statusTop = kMargin + kButtonHeight + 4;
	fStatusView = new BStringView(BRect(kMargin, statusTop, right, statusTop + 14), "StatusVw",
		"", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
	fBackground->AddChild(fStatusView);

	// The list with its titles, scroll bars and count.
	float listTop = statusTop + 16 + 16;
	float listBottom = bottom - 62 - B_H_SCROLL_BAR_HEIGHT;
	float listRight = right - B_V_SCROLL_BAR_WIDTH - 1;
	fPoseView = new PoseView(BRect(kMargin, listTop, listRight, listBottom), kSelectionChanged,
		kOpenEntry);
	fPoseView->SetMultipleSelection(multipleSelection);
	fBackground->AddChild(new TitleView(BRect(kMargin, listTop - 16, listRight, listTop - 1),
		fPoseView));
	fBackground->AddChild(fPoseView);
	fVScrollBar = new BScrollBar(BRect(listRight + 1, listTop, right, listBottom), "VScrollBar",
		fPoseView, 0, 0, B_VERTICAL);
	fVScrollBar->SetResizingMode(B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM);
	fBackground->AddChild(fVScrollBar);
	fCountView = new BStringView(BRect(kMargin, listBottom + 1, kMargin + kCountWidth - 1,
									 listBottom + B_H_SCROLL_BAR_HEIGHT),
		"CountVw", "", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM);
	fBackground->AddChild(fCountView);
	fHScrollBar = new BScrollBar(BRect(kMargin + kCountWidth, listBottom + 1, listRight,
									 listBottom + B_H_SCROLL_BAR_HEIGHT),
		"HScrollBar", fPoseView, 0, 0, B_HORIZONTAL);
	fHScrollBar->SetResizingMode(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
	fBackground->AddChild(fHScrollBar);

	// The buttons at the bottom right, the name field at the bottom left.
	float buttonTop = bottom - kMargin - 10 - kButtonHeight;
	fDefaultButton = new BButton(BRect(right - kButtonWidth, buttonTop, right,
									 buttonTop + kButtonHeight),
		"default button", fMode == B_SAVE_PANEL ? "Save" : "Open", new BMessage(kConfirm),
		B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
	fCancelButton = new BButton(BRect(right - 2 * kButtonWidth - 10, buttonTop,
									right - kButtonWidth - 10, buttonTop + kButtonHeight),
		"cancel button", "Cancel", new BMessage(kCancel), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
	fBackground->AddChild(fCancelButton);
	fBackground->AddChild(fDefaultButton);
	SetDefaultButton(fDefaultButton);

	// Only a save panel has a name field; elsewhere fNameControl is tested for null or reached in
	// save mode alone.
	if (fMode == B_SAVE_PANEL) {
		float nameTop = bottom - kMargin - 36;
		fNameControl = new BTextControl(BRect(kMargin, nameTop, kMargin + 260, nameTop + 20),
			"text view", "Name:", "", nullptr, B_FOLLOW_LEFT | B_FOLLOW_BOTTOM);
		fNameControl->SetDivider(be_plain_font->StringWidth("Name:") + 8);
		fBackground->AddChild(fNameControl);
		fNameControl->MakeFocus(true);
	} else {
		fPoseView->MakeFocus(true);
	}
}

void FilePanelWindow::_BuildPathMenu()
{
	fPathMenu->RemoveItems(0, fPathMenu->CountItems(), true);
	std::string path = fDirectory;
	// Walks from the folder up to the root: "/usr/lib" adds "lib", "usr" and "/". The loop relies
	// on fDirectory being absolute; a path without a '/' would never shorten.
	for (;;) {
		BMessage* message = new BMessage(kSetDirectory);
		message->AddString("path", path.c_str());
		std::string label = path == "/" ? "/" : path.substr(path.rfind('/') + 1);
		BMenuItem* item = new BMenuItem(label.c_str(), message);
		item->SetTarget(this);
		fPathMenu->AddItem(item);
		if (path == "/")
			break;
		size_t slash = path.rfind('/');
		path = slash == 0 ? "/" : path.substr(0, slash);
	}
	if (BMenuItem* current = fPathMenu->ItemAt(0))
		current->SetMarked(true);
	// The field sizes its button to the widest label when laid out.
	fPathField->SetDivider(0);
}

bool FilePanelWindow::SetDirectory(const std::string& path)
{
	// Everything is read into a local list first, so a folder that cannot be opened leaves the
	// panel as it was. The argument may be fDirectory itself, as from Refresh(), so it is not read
	// again once that member is assigned.
	BDirectory directory(path.c_str());
	if (directory.InitCheck() != B_OK)
		return false;
	std::vector<PoseEntry> entries;
	entry_ref ref;
	while (directory.GetNextRef(&ref) == B_OK) {
		if (ref.name[0] == '.')
			continue;
		PoseEntry entry;
		entry.ref = ref;
		entry.name = ref.name;
		// The root already ends in '/', and adding another would give "//name".
		std::string full = directory.DirectoryPath() == "/"
			? "/" + entry.name
			: directory.DirectoryPath() + "/" + entry.name;
		struct stat st;
		// A link counts as what it points to; a broken one as itself.
		if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0)
			continue;
		entry.directory = S_ISDIR(st.st_mode);
		entry.size = st.st_size;
		entry.modified = st.st_mtime;
		// Folders pass through the filter too, so one it refuses cannot be entered from the list.
		// The node is null and the type empty, so a filter has just the ref and the stat data to
		// go by.
		if (fFilter != nullptr && !fFilter->Filter(&entry.ref, nullptr, &st, ""))
			continue;
		entries.push_back(std::move(entry));
	}
	fDirectory = directory.DirectoryPath();
	// Taken before the move, after which the vector's contents are unspecified.
	size_t count = entries.size();
	fPoseView->SetEntries(std::move(entries));
	char text[32];
	snprintf(text, sizeof(text), count == 1 ? "%zu item" : "%zu items", count);
	fCountView->SetText(text);
	fParentButton->SetEnabled(fDirectory != "/");
	_BuildPathMenu();
	_SetStatus("");
	fChosenSet = false;
	if (fPanel != nullptr)
		fPanel->SelectionChanged();
	return true;
}

void FilePanelWindow::Refresh()
{
	if (!SetDirectory(fDirectory))
		SetDirectory(default_directory());
}

void FilePanelWindow::SetSaveText(const char* text)
{
	if (fNameControl == nullptr)
		return;
	fNameControl->SetText(text != nullptr ? text : "");
	// A name offered is taken whole or typed over, as a field that gains
	// the focus offers its text.
	fNameControl->TextView()->SelectAll();
}

void FilePanelWindow::SetSaveExtension(const char* extension)
{
	// Kept even when the field needs no change, because _Confirm() adds it to names without an
	// extension.
	fSaveExtension = extension != nullptr ? extension : "";
	if (fNameControl == nullptr || fSaveExtension.empty())
		return;
	std::string name = fNameControl->Text();
	size_t start = extension_start(name);
	if (start == std::string::npos)
		return;
	// The dot is kept: "shot.jpg" with "png" is cut to "shot." and becomes "shot.png".
	name = name.substr(0, start + 1) + fSaveExtension;
	if (name == fNameControl->Text())
		return;
	int32 from = 0, to = 0;
	// Read before SetText() replaces the text, so that a name that was wholly selected can be
	// selected again and typed over.
	fNameControl->TextView()->GetSelection(&from, &to);
	bool whole = from == 0 && to == fNameControl->TextView()->TextLength();
	fNameControl->SetText(name.c_str());
	if (whole)
		fNameControl->TextView()->SelectAll();
}

void FilePanelWindow::SetButtonLabel(file_panel_button button, const char* label)
{
	BButton* target = button == B_DEFAULT_BUTTON ? fDefaultButton : fCancelButton;
	target->SetLabel(label);
}

void FilePanelWindow::SetMessage(const BMessage* message)
{
	if (message != nullptr)
		fMessage = *message;
	else
		fMessage = BMessage(fMode == B_SAVE_PANEL ? B_SAVE_REQUESTED : B_REFS_RECEIVED);
}

std::vector<entry_ref> FilePanelWindow::SelectedRefs() const
{
	std::vector<entry_ref> refs;
	for (int32 index : fPoseView->Selection())
		refs.push_back(fPoseView->Entries()[index].ref);
	return refs;
}

void FilePanelWindow::_SetStatus(const char* text)
{
	fStatusView->SetText(text);
}

bool FilePanelWindow::_Accepts(const PoseEntry& entry) const
{
	// A link was listed as what it points to, so B_SYMLINK_NODE plays no part here. With
	// B_FILE_NODE (0x01), a folder tests 0x01 & 0x04 = 0 and is refused.
	return (fFlavors & (entry.directory ? B_DIRECTORY_NODE : B_FILE_NODE)) != 0;
}

void FilePanelWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	// Keys are looked at here, ahead of the focused view, so Escape works wherever the focus is.
	// Shift is not excluded below because some keyboard layouts need it for '/' or '~'.
	int32 modifiers = 0;
	message->FindInt32("modifiers", &modifiers);
	const char* bytes;
	if (message->what == B_KEY_DOWN && message->FindString("bytes", &bytes) == B_OK
		&& (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY)) == 0) {
		if (bytes[0] == B_ESCAPE && bytes[1] == '\0') {
			// With the location field open, the first Escape closes just that field and a second
			// one cancels the panel.
			if (!fLocationControl->IsHidden())
				_HideLocation();
			else
				_Cancel();
			return;
		}
		if (_WantsLocation(bytes)) {
			// The key becomes the field's first character here, so passing it on would type it
			// twice.
			_ShowLocation(bytes);
			return;
		}
	}
	BWindow::DispatchMessage(message, handler);
}

bool FilePanelWindow::_WantsLocation(const char* bytes) const
{
	if ((bytes[0] != '/' && bytes[0] != '~') || bytes[1] != '\0' || !fLocationControl->IsHidden())
		return false;
	// In the name field a '/' or '~' starts a location only where no name
	// is being typed: the field is empty or all of it is selected.
	if (fNameControl != nullptr && CurrentFocus() == static_cast<BView*>(fNameControl->TextView())) {
		int32 start = 0, end = 0;
		fNameControl->TextView()->GetSelection(&start, &end);
		int32 length = fNameControl->TextView()->TextLength();
		return length == 0 || (start == 0 && end == length);
	}
	return true;
}

void FilePanelWindow::_ShowLocation(const char* start)
{
	fPathField->Hide();
	fLocationControl->Show();
	fLocationControl->SetText(start);
	fLocationControl->MakeFocus(true);
	// An empty selection at the end, set after the focus change, lets the next key add to the
	// start text rather than replace it.
	fLocationControl->TextView()->Select(static_cast<int32>(strlen(start)),
		static_cast<int32>(strlen(start)));
	_SetStatus("Type a folder or a file and press Enter.");
}

void FilePanelWindow::_HideLocation()
{
	if (fLocationControl->IsHidden())
		return;
	fLocationControl->Hide();
	fPathField->Show();
	_SetStatus("");
	if (fNameControl != nullptr)
		fNameControl->MakeFocus(true);
	else
		fPoseView->MakeFocus(true);
}

void FilePanelWindow::_GoToLocation()
{
	std::string path = fLocationControl->Text();
	// rfind() from position 0 is a prefix test. With HOME at "/home/u", "~/docs" becomes
	// "/home/u/docs"; "~name" is not expanded and counts as relative to the current folder.
	if (path == "~" || path.rfind("~/", 0) == 0) {
		const char* home = getenv("HOME");
		path = std::string(home != nullptr ? home : "") + path.substr(1);
	} else if (path.empty() || path[0] != '/') {
		path = (fDirectory == "/" ? "/" : fDirectory + "/") + path;
	}
	// "/tmp/new/" must end as "/tmp/new", or the split below would yield an empty name; the size
	// test keeps "/" itself.
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();

	struct stat st;
	if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
		if (!SetDirectory(path)) {
			_SetStatus("This folder cannot be read.");
			beep();
			return;
		}
		_HideLocation();
		return;
	}
	// A file, or in a save panel a new name: its folder, and the entry
	// chosen there.
	size_t slash = path.rfind('/');
	std::string folder = slash == 0 ? "/" : path.substr(0, slash);
	std::string name = path.substr(slash + 1);
	bool exists = lstat(path.c_str(), &st) == 0;
	// The order matters: an open panel does not leave its folder for a name that does not exist.
	if ((fMode == B_OPEN_PANEL && !exists) || !SetDirectory(folder)) {
		_SetStatus("There is no such folder or file.");
		beep();
		return;
	}
	_HideLocation();
	if (fMode == B_SAVE_PANEL) {
		// Only fills in the name. Confirming stays a separate step, so the replace question is
		// still asked.
		fNameControl->SetText(name.c_str());
		return;
	}
	const std::vector<PoseEntry>& entries = fPoseView->Entries();
	for (size_t i = 0; i < entries.size(); i++) {
		if (entries[i].name == name) {
			fPoseView->Select(static_cast<int32>(i));
			_Confirm();
			return;
		}
	}
	// Listed nowhere (a dot file, or one the filter hides): not offered.
	beep();
}

void FilePanelWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kConfirm:
			if (!fLocationControl->IsHidden())
				_GoToLocation();
			else
				_Confirm();
			break;
		case kLocationEntered:
			_GoToLocation();
			break;
		case kCancel:
			_Cancel();
			break;
		case kParent:
			if (fDirectory != "/") {
				size_t slash = fDirectory.rfind('/');
				SetDirectory(slash == 0 ? "/" : fDirectory.substr(0, slash));
			}
			break;
		case kSetDirectory: {
			const char* path;
			if (message->FindString("path", &path) == B_OK && !SetDirectory(path))
				beep();
			break;
		}
		case kSelectionChanged:
			if (fMode == B_SAVE_PANEL) {
				std::vector<int32> selection = fPoseView->Selection();
				if (selection.size() == 1 && !fPoseView->Entries()[selection[0]].directory)
					fNameControl->SetText(fPoseView->Entries()[selection[0]].name.c_str());
			}
			fChosenSet = false;
			if (fPanel != nullptr)
				fPanel->SelectionChanged();
			break;
		case kOpenEntry: {
			int32 index;
			if (message->FindInt32("index", &index) == B_OK)
				_Open(index);
			break;
		}
		case kReplaceAnswer: {
			int32 which = -1;
			const char* name;
			// Button 1 is "Replace" and 0 is "Cancel"; the preset -1 is neither.
			if (message->FindInt32("which", &which) == B_OK && which == 1
				&& message->FindString("name", &name) == B_OK)
				_Save(name);
			break;
		}
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

bool FilePanelWindow::QuitRequested()
{
	// The close control hides the panel, which lives on; the application
	// quitting (which asks from its own thread, outside any message of
	// ours) takes the window with it.
	BMessage* current = CurrentMessage();
	if (current != nullptr && current->what == B_QUIT_REQUESTED) {
		_Cancel();
		return false;
	}
	return true;
}

void FilePanelWindow::_Open(int32 index)
{
	const std::vector<PoseEntry>& entries = fPoseView->Entries();
	if (index < 0 || index >= static_cast<int32>(entries.size()))
		return;
	if (entries[index].directory) {
		// Built as a separate string because SetDirectory() replaces the entries this refers to.
		std::string path = fDirectory == "/" ? "/" + entries[index].name
											 : fDirectory + "/" + entries[index].name;
		if (!SetDirectory(path))
			beep();
		return;
	}
	if (fMode == B_SAVE_PANEL) {
		fNameControl->SetText(entries[index].name.c_str());
		_Confirm();
		return;
	}
	fPoseView->Select(index);
	_Confirm();
}

void FilePanelWindow::_Confirm()
{
	const std::vector<PoseEntry>& entries = fPoseView->Entries();
	std::vector<int32> selection = fPoseView->Selection();
	if (fMode == B_SAVE_PANEL) {
		std::string name = fNameControl->Text();
		if (name.empty()) {
			_SetStatus("Please type a name for the file.");
			beep();
			return;
		}
		if (name.find('/') != std::string::npos || name == "." || name == "..") {
			_SetStatus("A file name cannot contain \"/\".");
			beep();
			return;
		}
		// Done before the checks on disk, so they and the question concern the final name: "shot"
		// with "png" is looked up as "shot.png".
		if (!fSaveExtension.empty() && extension_start(name) == std::string::npos) {
			name += "." + fSaveExtension;
			fNameControl->SetText(name.c_str());
		}
		std::string full = fDirectory == "/" ? "/" + name : fDirectory + "/" + name;
		struct stat st;
		if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
			// A folder's name: go into it, as a double click would.
			fNameControl->SetText("");
			SetDirectory(full);
			return;
		}
		// lstat() finds a broken link too, which stat() above would miss.
		if (lstat(full.c_str(), &st) == 0) {
			std::string question = "\"" + name + "\" already exists. Do you want to replace it?";
			BAlert* alert = new BAlert("", question.c_str(), "Cancel", "Replace", nullptr,
				B_WIDTH_AS_USUAL, B_WARNING_ALERT);
			// The alert answers later by message, while this method returns at once. The name
			// travels along, so editing the field meanwhile does not change which name gets saved.
			BMessage* answer = new BMessage(kReplaceAnswer);
			answer->AddString("name", name.c_str());
			alert->Go(new BInvoker(answer, this));
			return;
		}
		_Save(name);
		return;
	}

	// Open mode. A single folder that may not be chosen is opened instead.
	if (selection.size() == 1 && entries[selection[0]].directory
		&& !_Accepts(entries[selection[0]])) {
		_Open(selection[0]);
		return;
	}
	// Works on a copy, so the stored message can serve for later confirmations. Any refs it came
	// with are removed, leaving the chosen ones alone.
	BMessage message(fMessage);
	message.RemoveName("refs");
	fChosen.clear();
	for (int32 index : selection) {
		if (_Accepts(entries[index]))
			fChosen.push_back(entries[index].ref);
	}
	// With nothing selected in a panel that takes folders, the folder being shown is the choice.
	if (fChosen.empty() && selection.empty() && (fFlavors & B_DIRECTORY_NODE) != 0) {
		entry_ref here;
		if (get_ref_for_path(fDirectory.c_str(), &here) == B_OK)
			fChosen.push_back(here);
	}
	if (fChosen.empty()) {
		beep();
		return;
	}
	for (const entry_ref& ref : fChosen)
		message.AddRef("refs", &ref);
	// Set before sending, so that the receiver's GetNextSelectedRef() starts at the first of the
	// entries it was sent.
	fChosenSet = true;
	fChosenIndex = 0;
	_Send(&message);
	_Done();
}

void FilePanelWindow::_Save(const std::string& name)
{
	entry_ref directory;
	if (get_ref_for_path(fDirectory.c_str(), &directory) != B_OK) {
		_SetStatus("The folder cannot be found any more.");
		beep();
		return;
	}
	BMessage message(fMessage);
	message.RemoveName("directory");
	message.RemoveName("name");
	message.AddRef("directory", &directory);
	message.AddString("name", name.c_str());
	_Send(&message);
	_Done();
}

void FilePanelWindow::_Cancel()
{
	// B_CANCEL goes out even if the window is already hidden, but WasHidden() is called just for a
	// real change.
	if (!IsHidden()) {
		Hide();
		if (fPanel != nullptr)
			fPanel->WasHidden();
	}
	BMessage message(B_CANCEL);
	message.AddInt32("old_what", static_cast<int32>(fMessage.what));
	_Send(&message);
}

void FilePanelWindow::_Done()
{
	_SetStatus("");
	// Runs after the message has gone out, unlike _Cancel(), which hides first. With fHideWhenDone
	// off, the panel stays for another choice.
	if (fHideWhenDone && !IsHidden()) {
		Hide();
		if (fPanel != nullptr)
			fPanel->WasHidden();
	}
}

void FilePanelWindow::_Send(BMessage* message)
{
	// The panel's hook gets the message first so that a subclass can handle it; once the panel is
	// destroyed, the message goes straight to the target.
	BMessenger target = fTargetSet ? fTarget : be_app_messenger;
	if (fPanel != nullptr)
		fPanel->SendMessage(&target, message);
	else
		target.SendMessage(message);
}
