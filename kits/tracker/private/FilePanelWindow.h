#ifndef LUMO_FILE_PANEL_WINDOW_H
#define LUMO_FILE_PANEL_WINDOW_H

// Kit-internal: the window of a BFilePanel and all of the panel's state.
// The panel object talks to it only with the window locked.

#include <FilePanel.h>
#include <Message.h>
#include <Window.h>

#include <string>
#include <vector>

class BButton;
class BMenuField;
class BPopUpMenu;
class BScrollBar;
class BStringView;
class BTextControl;
class PoseView;
struct PoseEntry;

class FilePanelWindow : public BWindow {
public:
	FilePanelWindow(BFilePanel* panel, file_panel_mode mode, uint32 nodeFlavors,
		bool multipleSelection, bool modal);
	~FilePanelWindow() override;

	void MessageReceived(BMessage* message) override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	bool QuitRequested() override;

	// Lists another folder; false (and nothing changes) when it cannot be
	// read.
	bool SetDirectory(const std::string& path);
	const std::string& Directory() const { return fDirectory; }
	void Refresh();
	// A panel that was given no folder goes to the folder of a file the
	// application received since it last looked; one given a folder, by
	// its maker or with SetPanelDirectory, stays where it is.
	void FollowReceivedFiles();
	bool fFollowsReceived = true;
	void SetSaveText(const char* text);
	void SetSaveExtension(const char* extension);
	void SetButtonLabel(file_panel_button button, const char* label);
	void SetMessage(const BMessage* message);
	// The selected entries now.
	std::vector<entry_ref> SelectedRefs() const;

	BFilePanel* fPanel;
	file_panel_mode fMode;
	uint32 fFlavors;
	BMessenger fTarget;
	bool fTargetSet = false;
	BMessage fMessage;
	bool fHideWhenDone = true;
	BRefFilter* fFilter = nullptr;
	// What GetNextSelectedRef() walks through.
	std::vector<entry_ref> fChosen;
	bool fChosenSet = false;
	size_t fChosenIndex = 0;

private:
	void _Build(bool multipleSelection);
	void _BuildPathMenu();
	void _Confirm();
	void _Open(int32 index);
	void _Save(const std::string& name);
	void _Cancel();
	void _Done();
	void _Send(BMessage* message);
	void _SetStatus(const char* text);
	// Typing '/' or '~' opens a field over the path menu where a location
	// can be typed; Enter goes there, Escape closes the field.
	bool _WantsLocation(const char* bytes) const;
	void _ShowLocation(const char* start);
	void _HideLocation();
	void _GoToLocation();
	bool _Accepts(const PoseEntry& entry) const;

	std::string fDirectory;
	std::string fSaveExtension;
	uint64 fReceivedGeneration = 0;
	BView* fBackground = nullptr;
	PoseView* fPoseView = nullptr;
	BScrollBar* fVScrollBar = nullptr;
	BScrollBar* fHScrollBar = nullptr;
	BStringView* fCountView = nullptr;
	BStringView* fStatusView = nullptr;
	BTextControl* fNameControl = nullptr;
	BButton* fDefaultButton = nullptr;
	BButton* fCancelButton = nullptr;
	BButton* fParentButton = nullptr;
	BMenuField* fPathField = nullptr;
	BPopUpMenu* fPathMenu = nullptr;
	BTextControl* fLocationControl = nullptr;
};

#endif
