#ifndef LUMO_SCREEN_H
#define LUMO_SCREEN_H

// The screen a window is on. Frame() is in screen coordinates with edges
// included: a 1920 x 1080 screen is (0, 0, 1919, 1079).

#include <GraphicsDefs.h>
#include <Rect.h>

class BWindow;

class BScreen {
public:
	explicit BScreen(BWindow* window = nullptr);
	~BScreen();

	bool IsValid() const;
	status_t InitCheck() const;
	BRect Frame() const;
	color_space ColorSpace() const;

private:
	BRect fFrame;
	bool fValid;
};

#endif
