/*
 * Small drawing and measuring helpers shared by the controls. The drawing ones set the view's high
 * colour, draw, and put the old colour back, so callers can mix them with their own drawing
 * without losing state. The measuring ones work from the view's current font.
 */
#include "ControlLook.h"

#include <cmath>

#include <Font.h>
#include <View.h>
#include <Window.h>

namespace lumo {

float LineHeight(const BView* view)
{
	font_height height;
	view->GetFontHeight(&height);
	return std::ceil(height.ascent + height.descent + height.leading);
}

float CenteredBaseline(const BView* view, float top, float bottom)
{
	font_height height;
	view->GetFontHeight(&height);
	float text = height.ascent + height.descent;
	// For rows 0 to 23 with ascent 11 and descent 3, this is floor(0 + 5 + 11 - 1 + 0.5) = 15:
	// letters fill rows 5 to 15, descenders 16 to 18, and five rows stay free on each side.
	float pixels = bottom - top + 1;
	// Letters sit on the bottom edge of the baseline's pixel row: the
	// ascent ends on that row itself and the descent starts below it.
	return std::floor(top + (pixels - text) / 2 + height.ascent - 1 + 0.5f);
}

void StrokeFrame(BView* view, BRect rect, rgb_color color)
{
	rgb_color old = view->HighColor();
	view->SetHighColor(color);
	view->StrokeRect(rect);
	view->SetHighColor(old);
}

void FillArea(BView* view, BRect rect, rgb_color color)
{
	rgb_color old = view->HighColor();
	view->SetHighColor(color);
	view->FillRect(rect);
	view->SetHighColor(old);
}

void DrawLine(BView* view, BPoint from, BPoint to, rgb_color color)
{
	rgb_color old = view->HighColor();
	view->SetHighColor(color);
	view->StrokeLine(from, to);
	view->SetHighColor(old);
}

void DrawCheckMark(BView* view, BRect rect, rgb_color color)
{
	rgb_color old = view->HighColor();
	float oldPen = view->PenSize();
	view->SetHighColor(color);
	view->SetPenSize(2);
	float w = rect.Width();
	float h = rect.Height();
	// The corners are fractions of the rectangle, so the mark scales with it. For width and height
	// 10 at the origin they are (1.5, 5.5), (4.2, 8.5) and (8.8, 1.8).
	BPoint a(rect.left + w * 0.15f, rect.top + h * 0.55f);
	BPoint b(rect.left + w * 0.42f, rect.top + h * 0.85f);
	BPoint c(rect.left + w * 0.88f, rect.top + h * 0.18f);
	view->StrokeLine(a, b);
	view->StrokeLine(b, c);
	view->SetPenSize(oldPen);
	view->SetHighColor(old);
}

// Direction 0 points up, 1 right, 2 down and any other value left; y grows downwards.
void DrawArrow(BView* view, BRect rect, int direction, rgb_color color)
{
	float cx = (rect.left + rect.right) / 2;
	float cy = (rect.top + rect.bottom) / 2;
	// Half the length of the arrow's base: a shorter side of 12 gives 4. The + 1 keeps tiny
	// rectangles from yielding nothing.
	float s = std::floor(std::min(rect.Width(), rect.Height()) / 4) + 1;
	BPoint a, b, c;
	switch (direction) {
		case 0:
			a = BPoint(cx - s, cy + s / 2);
			b = BPoint(cx + s, cy + s / 2);
			c = BPoint(cx, cy - s / 2);
			break;
		case 1:
			a = BPoint(cx - s / 2, cy - s);
			b = BPoint(cx - s / 2, cy + s);
			c = BPoint(cx + s / 2, cy);
			break;
		case 2:
			a = BPoint(cx - s, cy - s / 2);
			b = BPoint(cx + s, cy - s / 2);
			c = BPoint(cx, cy + s / 2);
			break;
		default:
			a = BPoint(cx + s / 2, cy - s);
			b = BPoint(cx + s / 2, cy + s);
			c = BPoint(cx - s / 2, cy);
			break;
	}
	rgb_color old = view->HighColor();
	view->SetHighColor(color);
	view->FillTriangle(a, b, c);
	view->SetHighColor(old);
}

void DrawText(BView* view, const char* text, BPoint where, rgb_color color)
{
	rgb_color old = view->HighColor();
	view->SetHighColor(color);
	view->DrawString(text, where);
	view->SetHighColor(old);
}

bool HoldsWindowLock(const BView* view)
{
	BWindow* window = view->Window();
	// find_thread(nullptr) is the calling thread, so this is false when another thread holds the
	// lock.
	return window != nullptr && window->LockingThread() == find_thread(nullptr);
}

} // namespace lumo
