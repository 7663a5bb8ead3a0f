/*
 * Holds a string and draws it vertically centred at the left, middle or right of the view. Setters
 * redraw only on a real change.
 */
#include <StringView.h>

#include <cmath>

#include "ControlLook.h"

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
	uint32 flags)
	: BView(frame, name, resizingMode, flags), fText(text != nullptr ? text : "")
{
	SetViewColor(lumo::kPanelColor);
	SetLowColor(lumo::kPanelColor);
	SetHighColor(lumo::kTextColor);
}

BStringView::~BStringView() = default;

void BStringView::SetText(const char* text)
{
	// Null counts as empty text.
	std::string value = text != nullptr ? text : "";
	if (value == fText)
		return;
	fText = value;
	Invalidate();
}

const char* BStringView::Text() const
{
	return fText.c_str();
}

void BStringView::SetAlignment(alignment flag)
{
	if (flag == fAlign)
		return;
	fAlign = flag;
	Invalidate();
}

alignment BStringView::Alignment() const
{
	return fAlign;
}

void BStringView::AttachedToWindow()
{
	// Text is drawn against the low colour, so it takes up a view colour set before attaching.
	SetLowColor(ViewColor());
}

void BStringView::Draw(BRect)
{
	if (fText.empty())
		return;
	BRect bounds = Bounds();
	float width = StringWidth(fText.c_str());
	float x = bounds.left;
	// Text wider than the view starts left of it when right-aligned or centred: 100 pixels in a
	// width of 80, centred, start at -10.
	if (fAlign == B_ALIGN_RIGHT)
		x = bounds.right - width;
	else if (fAlign == B_ALIGN_CENTER)
		x = std::floor(bounds.left + (bounds.Width() - width) / 2);
	DrawString(fText.c_str(), BPoint(x, lumo::CenteredBaseline(this, bounds.top, bounds.bottom)));
}

void BStringView::GetPreferredSize(float* width, float* height)
{
	if (width != nullptr)
		*width = std::ceil(StringWidth(fText.c_str()));
	if (height != nullptr)
		*height = lumo::LineHeight(this);
}
