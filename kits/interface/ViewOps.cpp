// BView's shapes.

#include <View.h>

#include <algorithm>

#include "ViewDrawing.h"
#include "ViewState.h"

using lumo::Canvas;

// Puts the edges in order: a line from (10, 5) to (2, 8) gives the area (2, 5, 10, 8) instead of
// an invalid rectangle.
static BRect Sorted(BRect r)
{
	if (r.left > r.right)
		std::swap(r.left, r.right);
	if (r.top > r.bottom)
		std::swap(r.top, r.bottom);
	return r;
}

// Reads points[0] unconditionally, so count must be at least 1; the callers pass three points or
// have checked for them.
static BRect BoundsOf(const BPoint* points, int32 count)
{
	BRect r(points[0], points[0]);
	for (int32 i = 1; i < count; i++)
		r = r | BRect(points[i], points[i]);
	return r;
}

void BView::FillRect(BRect rect, pattern p)
{
	// Recorded before the checks, so a call that paints nothing, because the rectangle is invalid
	// or Begin fails, still leaves a record.
	fState->Record(DrawOp::FILL_RECT, BRect(), rect, fState->highColor);
	Canvas canvas;
	if (!rect.IsValid() || !canvas.Begin(fState))
		return;
	canvas.painter.FillRect(rect, p);
	canvas.Done(rect);
}

void BView::StrokeRect(BRect rect, pattern p)
{
	fState->Record(DrawOp::STROKE_RECT, BRect(), rect, fState->highColor);
	Canvas canvas;
	if (!rect.IsValid() || !canvas.Begin(fState))
		return;
	canvas.painter.StrokeRect(rect, p);
	canvas.Done(rect);
}

void BView::StrokeLine(BPoint start, BPoint end, pattern p)
{
	// The pen moves even when nothing can be painted, so a chain of StrokeLine(end) calls
	// continues from the right place after a clipped segment.
	fState->pen = end;
	BRect area = Sorted(BRect(start, end));
	fState->Record(DrawOp::STROKE_LINE, BRect(), area, fState->highColor);
	Canvas canvas;
	if (!canvas.Begin(fState))
		return;
	// The painter gets the end points as passed; the sorted area serves only the record and Done.
	canvas.painter.StrokeLine(start, end, p);
	canvas.Done(area);
}

void BView::StrokeLine(BPoint end, pattern p)
{
	StrokeLine(fState->pen, end, p);
}

void BView::FillRoundRect(BRect rect, float xRadius, float yRadius, pattern p)
{
	fState->Record(DrawOp::FILL_ROUND_RECT, BRect(), rect, fState->highColor);
	Canvas canvas;
	if (!rect.IsValid() || !canvas.Begin(fState))
		return;
	canvas.painter.FillRoundRect(rect, xRadius, yRadius, p);
	canvas.Done(rect);
}

void BView::StrokeRoundRect(BRect rect, float xRadius, float yRadius, pattern p)
{
	fState->Record(DrawOp::STROKE_ROUND_RECT, BRect(), rect, fState->highColor);
	Canvas canvas;
	if (!rect.IsValid() || !canvas.Begin(fState))
		return;
	canvas.painter.StrokeRoundRect(rect, xRadius, yRadius, p);
	canvas.Done(rect);
}

void BView::FillTriangle(BPoint a, BPoint b, BPoint c, pattern p)
{
	BPoint points[3] = {a, b, c};
	// The record, the bounds and the painting all come from FillPolygon, so a filled triangle is
	// recorded as FILL_POLYGON.
	FillPolygon(points, 3, p);
}

void BView::StrokeTriangle(BPoint a, BPoint b, BPoint c, pattern p)
{
	BPoint points[3] = {a, b, c};
	BRect area = BoundsOf(points, 3);
	// Unlike the filled form this paints by itself, but it too is recorded as a polygon.
	fState->Record(DrawOp::STROKE_POLYGON, BRect(), area, fState->highColor);
	Canvas canvas;
	if (!canvas.Begin(fState))
		return;
	canvas.painter.StrokeTriangle(a, b, c, p);
	canvas.Done(area);
}

void BView::FillPolygon(const BPoint* points, int32 count, pattern p)
{
	// Must come before BoundsOf, which would read through a null or empty array. Fewer than three
	// points enclose no area, so such a call is not even recorded.
	if (points == nullptr || count < 3)
		return;
	BRect area = BoundsOf(points, count);
	fState->Record(DrawOp::FILL_POLYGON, BRect(), area, fState->highColor);
	Canvas canvas;
	if (!canvas.Begin(fState))
		return;
	canvas.painter.FillPolygon(points, count, p);
	canvas.Done(area);
}

void BView::FillEllipse(BRect rect, pattern p)
{
	fState->Record(DrawOp::FILL_ELLIPSE, BRect(), rect, fState->highColor);
	Canvas canvas;
	if (!rect.IsValid() || !canvas.Begin(fState))
		return;
	canvas.painter.FillEllipse(rect, p);
	canvas.Done(rect);
}

void BView::StrokeEllipse(BRect rect, pattern p)
{
	fState->Record(DrawOp::STROKE_ELLIPSE, BRect(), rect, fState->highColor);
	Canvas canvas;
	if (!rect.IsValid() || !canvas.Begin(fState))
		return;
	canvas.painter.StrokeEllipse(rect, p);
	// The plain rectangle is enough here, since Done adds the part of the stroke that falls
	// outside it.
	canvas.Done(rect);
}
