#ifndef BTS_IMAGING_APP_H
#define BTS_IMAGING_APP_H

#include <Application.h>

class BFilePanel;
class BTSImagingWindow;

// The application object: makes the main window and the Open panel, and
// takes in the files that arrive from outside the window (command line,
// launch and open requests, the Open panel).
class BTSImagingApp : public BApplication {
public:
	BTSImagingApp();
	virtual ~BTSImagingApp();

	virtual void MessageReceived(BMessage* message);
	virtual void ArgvReceived(int32 argc, char** argv);
	virtual void RefsReceived(BMessage* message);

	BTSImagingWindow* fWindow;
	BFilePanel* fOpenPanel;
};

#endif
