/*
 * Declares a view that keeps its own copy of a string and draws it with a chosen alignment.
 */
#ifndef LUMO_STRING_VIEW_H
#define LUMO_STRING_VIEW_H

// One line of static text on the view colour.

#include <string>

#include <View.h>

class BStringView : public BView {
public:
	BStringView(BRect frame, const char* name, const char* text,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
	virtual ~BStringView();

	void SetText(const char* text);
	// Points into fText, so it is good only until SetText changes the text.
	const char* Text() const;

	void SetAlignment(alignment flag);
	alignment Alignment() const;

	void Draw(BRect updateRect) override;
	void AttachedToWindow() override;
	void GetPreferredSize(float* width, float* height) override;

private:
	std::string fText;
	alignment fAlign = B_ALIGN_LEFT;
};

#endif
