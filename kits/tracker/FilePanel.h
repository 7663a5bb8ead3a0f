#ifndef LUMO_FILE_PANEL_H
#define LUMO_FILE_PANEL_H

// BFilePanel: a window for choosing files to open or a place and a name to
// save under. The panel's window is made at once, hidden, and runs on its
// own thread once shown; it lives as long as the panel (or the
// application). Every call may come from any thread.
//
// Open mode: confirming sends the panel's message (B_REFS_RECEIVED when
// none was given) with the chosen entries as "refs" to the target (be_app
// when none was given). Save mode: confirming a name sends the panel's
// message (B_SAVE_REQUESTED when none) with "directory" (the folder's
// entry_ref) and "name"; an existing name is first confirmed in an alert,
// an empty name or one holding '/' is refused in the panel. Cancel, Escape
// or closing the window hides the panel and sends B_CANCEL with "old_what".
//
// The window's background view is ChildAt(0); below it, by name:
// "PoseView" (the entries), "VScrollBar", "HScrollBar", "CountVw",
// "text view" (save mode: the name field, a BTextControl), "default button",
// "cancel button", "ParentButton" and "DirMenuField" (the current path).
// Entries whose names start with '.' are not listed.

#include <Entry.h>
#include <Messenger.h>
#include <StorageDefs.h>

#include <sys/stat.h>

class BDirectory;
class BEntry;
class BMessage;
class BNode;
class BWindow;
class FilePanelWindow;

enum file_panel_mode {
	B_OPEN_PANEL,
	B_SAVE_PANEL,
};

enum file_panel_button {
	B_CANCEL_BUTTON,
	B_DEFAULT_BUTTON,
};

// Decides which entries the panel lists; `node` is always nullptr here.
class BRefFilter {
public:
	virtual ~BRefFilter() = default;
	virtual bool Filter(const entry_ref* ref, BNode* node, struct stat* st,
		const char* mimeType) = 0;
};

class BFilePanel {
public:
	// nodeFlavors (open mode): which entries may be chosen, B_FILE_NODE
	// when 0; folders are always listed to browse through. The target and
	// the message are copied; the filter stays the caller's.
	BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
		const entry_ref* directory = nullptr, uint32 nodeFlavors = 0,
		bool allowMultipleSelection = true, BMessage* message = nullptr,
		BRefFilter* filter = nullptr, bool modal = false, bool hideWhenDone = true);
	virtual ~BFilePanel();

	// Reads the folder again and shows the panel (brings it to the front
	// when it is shown already).
	void Show();
	void Hide();
	bool IsShowing() const;
	BWindow* Window() const;

	void SetTarget(BMessenger target);
	BMessenger Messenger() const;
	// A copy is kept; nullptr goes back to the default message.
	void SetMessage(BMessage* message);
	void SetRefFilter(BRefFilter* filter);
	BRefFilter* RefFilter() const;
	void SetHideWhenDone(bool hideWhenDone);
	bool HidesWhenDone() const;
	void SetButtonLabel(file_panel_button button, const char* label);
	file_panel_mode PanelMode() const { return fMode; }

	void SetPanelDirectory(const entry_ref* directory);
	void SetPanelDirectory(const BEntry* directory);
	void SetPanelDirectory(const BDirectory* directory);
	void SetPanelDirectory(const char* path);
	void GetPanelDirectory(entry_ref* ref) const;
	void SetSaveText(const char* text);
	// Save mode: the extension names are to carry ("png", without the dot;
	// null or "" for none). The name in the field has its extension
	// changed to it at once, and a name confirmed without one gets it
	// before the panel looks for an existing file of that name. An
	// extension is what follows the name's last '.' (not its first
	// character): one to five letters and digits, at least one a letter.
	void SetSaveExtension(const char* extension);
	void Refresh();

	// The entries selected when the panel was last confirmed (open mode),
	// or selected now when it has not been.
	void Rewind();
	status_t GetNextSelectedRef(entry_ref* ref);

	// Hooks, called in the panel window's thread with its lock held.
	virtual void SelectionChanged();
	virtual void WasHidden();
	// Delivers what the panel sends; the default sends it through the
	// messenger.
	virtual void SendMessage(const BMessenger* target, BMessage* message);

private:
	friend class FilePanelWindow;

	// The window, locked; nullptr when it is gone.
	FilePanelWindow* _LockWindow() const;

	file_panel_mode fMode;
	FilePanelWindow* fWindow;
	BMessenger fWindowMessenger;

	BFilePanel(const BFilePanel&) = delete;
	BFilePanel& operator=(const BFilePanel&) = delete;
};

#endif
