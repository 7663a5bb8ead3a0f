#ifndef ABOUT_H
#define ABOUT_H

#include <Window.h>

class BTextView;

// The About window: the name, version, contact and credit lines in white
// over the application's "AboutBack" picture, tiled; on black when the
// picture is missing. Modal to the application, not resizable. It shows
// itself when made and deletes itself when closed: callers only create it.
class About : public BWindow {
public:
	About();
	virtual ~About();

	virtual bool QuitRequested();

private:
	BTextView* fTextView;
};

#endif
