#ifndef TRANSLATOR_SAVE_PANEL_H
#define TRANSLATOR_SAVE_PANEL_H

#include <FilePanel.h>
#include <Handler.h>
#include <Messenger.h>

#include <map>
#include <string>

class BMenuField;
class BPopUpMenu;
class BWindow;

// Commands of the controls the panel adds, sent to its handler part.
enum {
	kSavePanelFormat = 'sfpf',
	kSavePanelSettings = 'sfps',
};

// The save file panel with a "Format:" menu of one output format for each
// installed translator and a "Settings..." button that opens the marked
// translator's settings. Its save message carries the what code it was
// made with and "translator_id" (B_RAW_TYPE, 4 bytes: the marked item's
// translator, 0 for none); the file panel adds "directory" and "name" when
// the user saves.
//
// The handler part lives in the panel window's looper: the format menu and
// the button are handled in that window's thread.
class TranslatorSavePanel : public BFilePanel, public BHandler {
public:
	TranslatorSavePanel(const char* name, BMessenger* target, entry_ref* startDirectory,
		uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message,
		BRefFilter* filter, bool modal, bool hideWhenDone);
	virtual ~TranslatorSavePanel();

	virtual void MessageReceived(BMessage* message);

	// Makes and fills fFormatMenu; called once, by the constructor.
	virtual void BuildMenu();
	// The translator of the marked format item, 0 when none is marked.
	virtual uint32 GetOutputFormat();
	// Opens the marked translator's settings in a window of its own.
	virtual void TranslatorSettings();

	// Puts the shown picture's name into the name field, with the marked
	// format's extension. Choosing another format changes the extension of
	// the name in the field, and a name saved without one gets the
	// format's. Null leaves the field as it is.
	void SetPictureName(const char* name);

	// For tests: called with the locked panel window just before the panel
	// changes its views, so a test can take some away. Null for none.
	static void SetWindowHook(void (*hook)(BWindow* panelWindow));

	// The settings window opened last; it deletes itself when it quits.
	BWindow* fSettingsWindow;
	// Owned by fFormatField once that is made.
	BPopUpMenu* fFormatMenu;
	BMenuField* fFormatField;
	uint32 fSaveWhat;

private:
	void SetSaveMessage();
	std::string MarkedExtension();

	// Locks fSettingsWindow only while it exists.
	BMessenger fSettingsMessenger;
	// The panel's window, reached only while it exists.
	BMessenger fWindowMessenger;
	// The file name extension of each listed translator's format.
	std::map<uint32, std::string> fExtensions;
};

#endif
