/*
 * Turns paths and refs from outside into the picture shown by the single window, which the
 * constructor makes before any message is handled. Command-line paths are packed into a refs
 * message and handed straight to RefsReceived, so both routes share one loader. That loader
 * touches the window and its view only between Lock and Unlock.
 */
#include "BTSImagingApp.h"

#include <AppDefs.h>
#include <Directory.h>
#include <Entry.h>
#include <Errors.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Path.h>
#include <TypeConstants.h>

#include <FilePanel.h>

#include "BTSImagingView.h"
#include "BTSImagingWindow.h"
#include "ImageList.h"

namespace {

const char* kSignature = "application/x-vnd.Lumo.LumoView";
const uint32 kMsgOpen = 'MFop';

} // namespace

BTSImagingApp::BTSImagingApp() : BApplication(kSignature), fWindow(nullptr), fOpenPanel(nullptr)
{
	fWindow = new BTSImagingWindow();
	fOpenPanel = new BFilePanel(B_OPEN_PANEL);
}

BTSImagingApp::~BTSImagingApp()
{
	delete fOpenPanel;
}

void BTSImagingApp::MessageReceived(BMessage* message)
{
	if (message->what == kMsgOpen) {
		if (fOpenPanel != nullptr)
			fOpenPanel->Show();
		return;
	}
	BApplication::MessageReceived(message);
}

void BTSImagingApp::ArgvReceived(int32 argc, char** argv)
{
	// Made only once a path resolves, so arguments that all fail leave the window untouched.
	BMessage* message = nullptr;
	for (int32 i = 1; i < argc; i++) {
		entry_ref ref;
		if (get_ref_for_path(argv[i], &ref) != B_OK)
			continue;
		if (message == nullptr)
			message = new BMessage(B_REFS_RECEIVED);
		message->AddRef("refs", &ref);
	}
	if (message != nullptr) {
		RefsReceived(message);
		delete message;
	}
}

void BTSImagingApp::RefsReceived(BMessage* message)
{
	type_code type;
	int32 count = 0;
	if (message->GetInfo("refs", &type, &count) != B_OK || type != B_REF_TYPE)
		return;

	// From the last to the first, so the first reference is what stays.
	for (int32 index = count - 1; index >= 0; index--) {
		entry_ref ref;
		if (message->FindRef("refs", index, &ref) != B_OK)
			continue;
		BEntry entry;
		if (entry.SetTo(&ref, false) == B_BAD_VALUE)
			beep();
		BPath path(&entry);
		BPath parent;
		path.GetParent(&parent);
		// Serves one turn of the loop: Init reads it under the window lock, and it is deleted
		// after Unlock.
		BDirectory* dir = new BDirectory(parent.Path());

		fWindow->Lock();
		BTSImagingView* view = fWindow->fImageView;
		if (view->NewImage(&ref)) {
			view->fList->Init(dir, &ref);
			fWindow->FixupScrollbars();
			fWindow->StatusUpdate();
			fWindow->EnableNav();
		}
		// A file that does not load leaves the picture, the list and its
		// cursor as they were: it never was part of the sequence.
		fWindow->Unlock();
		delete dir;
	}
	// Asked once, after the loop, so the hint follows from the picture that stayed.
	fWindow->Lock();
	fWindow->fImageView->HintAhead();
	fWindow->Unlock();
}
