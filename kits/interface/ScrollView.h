#ifndef LUMO_SCROLL_VIEW_H
#define LUMO_SCROLL_VIEW_H

// A frame around a target view with optional scroll bars at its right and
// bottom. It adopts the target: its frame is the target's frame grown by the
// border on every side and by the bars' thickness, and the target moves to
// (border, border) inside it.

#include <View.h>

class BScrollBar;

class BScrollView : public BView {
public:
	BScrollView(const char* name, BView* target,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = 0,
		bool horizontal = false, bool vertical = false, border_style border = B_FANCY_BORDER);
	virtual ~BScrollView();

	// Null when the view has no bar of that orientation.
	BScrollBar* ScrollBar(orientation direction) const;

	// Grows or shrinks the frame around the target so that the target keeps
	// its place on screen.
	virtual void SetBorder(border_style border);
	border_style Border() const;

	BView* Target() const;

	void Draw(BRect updateRect) override;
	void FrameResized(float width, float height) override;

	// Width of the border in pixels: 2 fancy, 1 plain, 0 none.
	static float BorderSize(border_style border);

private:
	BView* fTarget;
	BScrollBar* fHorizontal = nullptr;
	BScrollBar* fVertical = nullptr;
	border_style fBorder;
};

#endif
