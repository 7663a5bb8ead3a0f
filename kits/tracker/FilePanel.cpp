/*
 * Forwards calls on the panel object to its window, which holds nearly all the state. Methods lock
 * the window through a messenger, touch its fields or call its methods, and unlock it again; when
 * the window is gone, setters do nothing and getters return a default. The window calls back
 * through the hooks at the end, whose default versions are empty except for SendMessage().
 */
#include <FilePanel.h>

#include "FilePanelWindow.h"

#include <Application.h>
#include <Directory.h>
#include <Entry.h>
#include <Path.h>

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
	uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message, BRefFilter* filter,
	bool modal, bool hideWhenDone)
	: fMode(mode)
{
	fWindow = new FilePanelWindow(this, mode, nodeFlavors, allowMultipleSelection, modal);
	// Later access goes through this messenger rather than fWindow, because a messenger can tell
	// that its target is gone and a bare pointer cannot.
	fWindowMessenger = BMessenger(nullptr, fWindow);
	if (FilePanelWindow* window = _LockWindow()) {
		if (target != nullptr) {
			window->fTarget = *target;
			window->fTargetSet = true;
		}
		window->SetMessage(message);
		window->fFilter = filter;
		window->fHideWhenDone = hideWhenDone;
		BPath path(directory);
		// A given folder that can be read stops the window from following received files.
		// Otherwise Refresh() lists the window's folder again, because its constructor read it
		// before the filter was set.
		if (directory != nullptr && path.InitCheck() == B_OK && window->SetDirectory(path.Path()))
			window->fFollowsReceived = false;
		else
			window->Refresh();
		window->Unlock();
	}
}

BFilePanel::~BFilePanel()
{
	if (FilePanelWindow* window = _LockWindow()) {
		// Cleared under the lock so that the window's thread makes no more hook calls on a panel
		// being destroyed. Quit() then ends the window, so no Unlock() follows.
		window->fPanel = nullptr;
		window->Quit();
	}
}

FilePanelWindow* BFilePanel::_LockWindow() const
{
	// On success the looper stays locked, and the caller owes one Unlock() on every path.
	if (!fWindowMessenger.LockTarget())
		return nullptr;
	BLooper* looper = nullptr;
	fWindowMessenger.Target(&looper);
	return static_cast<FilePanelWindow*>(looper);
}

void BFilePanel::Show()
{
	if (FilePanelWindow* window = _LockWindow()) {
		// Follows a newly received file first, so that Refresh() reads the folder that will be
		// shown.
		window->FollowReceivedFiles();
		window->Refresh();
		if (window->IsHidden())
			window->Show();
		window->Activate();
		window->Unlock();
	}
}

void BFilePanel::Hide()
{
	if (FilePanelWindow* window = _LockWindow()) {
		// Tested so that WasHidden() runs only when the panel really goes from shown to hidden.
		if (!window->IsHidden()) {
			window->Hide();
			WasHidden();
		}
		window->Unlock();
	}
}

bool BFilePanel::IsShowing() const
{
	FilePanelWindow* window = _LockWindow();
	if (window == nullptr)
		return false;
	bool showing = !window->IsHidden();
	window->Unlock();
	return showing;
}

BWindow* BFilePanel::Window() const
{
	return fWindow;
}

void BFilePanel::SetTarget(BMessenger target)
{
	if (FilePanelWindow* window = _LockWindow()) {
		window->fTarget = target;
		window->fTargetSet = true;
		window->Unlock();
	}
}

BMessenger BFilePanel::Messenger() const
{
	BMessenger target;
	if (FilePanelWindow* window = _LockWindow()) {
		target = window->fTargetSet ? window->fTarget : be_app_messenger;
		window->Unlock();
	}
	return target;
}

void BFilePanel::SetMessage(BMessage* message)
{
	if (FilePanelWindow* window = _LockWindow()) {
		window->SetMessage(message);
		window->Unlock();
	}
}

void BFilePanel::SetRefFilter(BRefFilter* filter)
{
	if (FilePanelWindow* window = _LockWindow()) {
		window->fFilter = filter;
		// The list was built with the old filter, so it is read again.
		window->Refresh();
		window->Unlock();
	}
}

BRefFilter* BFilePanel::RefFilter() const
{
	BRefFilter* filter = nullptr;
	if (FilePanelWindow* window = _LockWindow()) {
		filter = window->fFilter;
		window->Unlock();
	}
	return filter;
}

void BFilePanel::SetHideWhenDone(bool hideWhenDone)
{
	if (FilePanelWindow* window = _LockWindow()) {
		window->fHideWhenDone = hideWhenDone;
		window->Unlock();
	}
}

bool BFilePanel::HidesWhenDone() const
{
	bool hides = true;
	if (FilePanelWindow* window = _LockWindow()) {
		hides = window->fHideWhenDone;
		window->Unlock();
	}
	return hides;
}

void BFilePanel::SetButtonLabel(file_panel_button button, const char* label)
{
	if (label == nullptr)
		return;
	if (FilePanelWindow* window = _LockWindow()) {
		window->SetButtonLabel(button, label);
		window->Unlock();
	}
}

void BFilePanel::SetPanelDirectory(const entry_ref* directory)
{
	if (directory == nullptr)
		return;
	BPath path(directory);
	if (path.InitCheck() == B_OK)
		SetPanelDirectory(path.Path());
}

void BFilePanel::SetPanelDirectory(const BEntry* directory)
{
	if (directory == nullptr || directory->InitCheck() != B_OK)
		return;
	SetPanelDirectory(directory->FullPath().c_str());
}

void BFilePanel::SetPanelDirectory(const BDirectory* directory)
{
	if (directory == nullptr || directory->InitCheck() != B_OK)
		return;
	SetPanelDirectory(directory->DirectoryPath().c_str());
}

void BFilePanel::SetPanelDirectory(const char* path)
{
	if (path == nullptr)
		return;
	if (FilePanelWindow* window = _LockWindow()) {
		// A folder that cannot be opened changes neither the list nor the following of received
		// files.
		if (window->SetDirectory(path))
			window->fFollowsReceived = false;
		window->Unlock();
	}
}

void BFilePanel::GetPanelDirectory(entry_ref* ref) const
{
	if (ref == nullptr)
		return;
	if (FilePanelWindow* window = _LockWindow()) {
		get_ref_for_path(window->Directory().c_str(), ref);
		window->Unlock();
	}
}

void BFilePanel::SetSaveText(const char* text)
{
	if (FilePanelWindow* window = _LockWindow()) {
		window->SetSaveText(text);
		window->Unlock();
	}
}

void BFilePanel::SetSaveExtension(const char* extension)
{
	if (FilePanelWindow* window = _LockWindow()) {
		window->SetSaveExtension(extension);
		window->Unlock();
	}
}

void BFilePanel::Refresh()
{
	if (FilePanelWindow* window = _LockWindow()) {
		window->Refresh();
		window->Unlock();
	}
}

void BFilePanel::Rewind()
{
	if (FilePanelWindow* window = _LockWindow()) {
		// Freezes the current selection unless a choice is already held; then only the index goes
		// back, so the walk can be repeated over the same entries.
		if (!window->fChosenSet) {
			window->fChosen = window->SelectedRefs();
			window->fChosenSet = true;
		}
		window->fChosenIndex = 0;
		window->Unlock();
	}
}

status_t BFilePanel::GetNextSelectedRef(entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	FilePanelWindow* window = _LockWindow();
	if (window == nullptr)
		return B_ERROR;
	// The first call takes a snapshot; with two entries, two calls return B_OK and the third
	// B_ENTRY_NOT_FOUND, until Rewind() or a new selection.
	if (!window->fChosenSet) {
		window->fChosen = window->SelectedRefs();
		window->fChosenSet = true;
		window->fChosenIndex = 0;
	}
	status_t status = B_ENTRY_NOT_FOUND;
	if (window->fChosenIndex < window->fChosen.size()) {
		*ref = window->fChosen[window->fChosenIndex++];
		status = B_OK;
	}
	window->Unlock();
	return status;
}

void BFilePanel::SelectionChanged()
{
}

void BFilePanel::WasHidden()
{
}

void BFilePanel::SendMessage(const BMessenger* target, BMessage* message)
{
	if (target != nullptr && message != nullptr)
		target->SendMessage(message);
}
