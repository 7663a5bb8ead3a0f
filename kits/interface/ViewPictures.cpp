// BView's text, bitmaps and view bitmap.

#include <View.h>

#include <cstring>

#include <Bitmap.h>

#include "ViewDrawing.h"
#include "ViewState.h"

using lumo::Canvas;
using lumo::IntRect;
using lumo::ViewState;

void BView::SetFont(const BFont* font, uint32 mask)
{
	// Only the attributes chosen by mask are taken over; the others keep their present values.
	if (font != nullptr)
		fState->font.SetTo(*font, mask);
}

void BView::GetFont(BFont* font) const
{
	if (font != nullptr)
		*font = fState->font;
}

void BView::SetFontSize(float size)
{
	fState->font.SetSize(size);
}

float BView::StringWidth(const char* string) const
{
	return string != nullptr ? fState->font.StringWidth(string) : 0;
}

float BView::StringWidth(const char* string, int32 length) const
{
	return string != nullptr ? fState->font.StringWidth(string, length) : 0;
}

void BView::GetFontHeight(font_height* height) const
{
	if (height != nullptr)
		fState->font.GetHeight(height);
}

void BView::DrawString(const char* string, BPoint where)
{
	// A null string becomes length 0, which the longer overload ignores; strlen must not see the
	// null.
	DrawString(string, string != nullptr ? int32(std::strlen(string)) : 0, where);
}

void BView::DrawString(const char* string)
{
	// The overload called here leaves the pen at the end of the text, so successive calls continue
	// on the same baseline.
	DrawString(string, fState->pen);
}

void BView::DrawString(const char* string, int32 length, BPoint where)
{
	if (string == nullptr || length <= 0)
		return;
	float width = fState->font.StringWidth(string, length);
	font_height height;
	fState->font.GetHeight(&height);
	// where is on the baseline, so the text reaches up by the ascent and down by the descent. With
	// where (10, 20), width 40, ascent 9 and descent 3 the area is (10, 11, 50, 23).
	BRect area(where.x, where.y - height.ascent, where.x + width, where.y + height.descent);
	// The caller's text need not end at length, so a terminated copy is made for the record.
	fState->Record(DrawOp::DRAW_STRING, BRect(), area, fState->highColor,
		std::string(string, size_t(length)).c_str());
	// Advanced before Begin can fail, so that text which is clipped away still moves the pen for
	// the next string.
	fState->pen = BPoint(where.x + width, where.y);
	Canvas canvas;
	if (!canvas.Begin(fState))
		return;
	canvas.painter.DrawString(string, length, where);
	canvas.Done(area);
}

// Drawing a whole bitmap over the whole of a bitmap just like it makes the
// two share their pixels instead of copying them.
static bool ShareInstead(ViewState* state, const BBitmap* bitmap, BRect source, BRect destination)
{
	// Each test below that fails returns false, and the caller then paints the bitmap in the
	// ordinary way.
	BBitmap* target = state->host != nullptr ? state->host->TargetBitmap() : nullptr;
	if (target == nullptr || target == bitmap || bitmap->ColorSpace() != target->ColorSpace()
		|| bitmap->Bounds() != target->Bounds() || source != bitmap->Bounds())
		return false;
	// Compared in the target's own pixels. For a 64 by 32 target whole is (0, 0, 63, 31); the same
	// destination in a view offset by (5, 0) becomes (5, 0, 68, 31) and is refused.
	BRect whole(0, 0, target->Width() - 1, target->Height() - 1);
	if (destination.OffsetByCopy(state->HostOffset()) != whole)
		return false;
	if (state->drawingMode != B_OP_COPY && !(state->drawingMode == B_OP_OVER
			&& bitmap->ColorSpace() == B_RGB32))
		return false;
	lumo::Region clip = state->DrawingClip();
	IntRect all{0, 0, target->Width() - 1, target->Height() - 1};
	// Takes every visible rectangle away from the full target. Whatever remains is a pixel this
	// view may not change, and sharing would replace it too.
	lumo::Region rest(all);
	for (const IntRect& r : clip.Rects())
		rest.Exclude(r);
	if (!rest.IsEmpty())
		return false;
	return target->ShareFrom(*bitmap);
}

static void DrawPart(ViewState* state, const BBitmap* bitmap, BRect source, BRect destination)
{
	// Checked before recording, unlike the shapes: a bitmap call with unusable arguments leaves no
	// record.
	if (bitmap == nullptr || !bitmap->IsValid() || !source.IsValid() || !destination.IsValid())
		return;
	state->Record(DrawOp::DRAW_BITMAP, source, destination, state->highColor);
	if (ShareInstead(state, bitmap, source, destination))
		return;
	Canvas canvas;
	if (!canvas.Begin(state))
		return;
	canvas.painter.DrawBitmap(bitmap, source, destination, state->drawingMode);
	canvas.Done(destination);
}

void BView::DrawBitmap(const BBitmap* bitmap)
{
	DrawBitmap(bitmap, fState->pen);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
	if (bitmap == nullptr || !bitmap->IsValid())
		return;
	BRect source = bitmap->Bounds();
	// Same size, moved to where: bounds of (0, 0, 15, 15) drawn at (100, 50) cover (100, 50, 115,
	// 65).
	BRect destination = source.OffsetToCopy(where);
	fState->Record(DrawOp::DRAW_BITMAP, source, destination, fState->highColor);
	if (ShareInstead(fState, bitmap, source, destination))
		return;
	Canvas canvas;
	if (!canvas.Begin(fState))
		return;
	canvas.painter.DrawBitmap(bitmap, where, fState->drawingMode);
	canvas.Done(destination);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect destination)
{
	// The null test is needed here because Bounds() is called before DrawPart can make its own.
	if (bitmap != nullptr)
		DrawPart(fState, bitmap, bitmap->Bounds(), destination);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination)
{
	DrawPart(fState, bitmap, source, destination);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap)
{
	DrawBitmap(bitmap);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BPoint where)
{
	DrawBitmap(bitmap, where);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BRect destination)
{
	DrawBitmap(bitmap, destination);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BRect source, BRect destination)
{
	DrawBitmap(bitmap, source, destination);
}

void BView::SetViewBitmap(const BBitmap* bitmap, BRect source, BRect destination,
	uint32 followFlags, uint32 options)
{
	if (bitmap == nullptr || !bitmap->IsValid()) {
		// Passing no usable bitmap removes the current picture instead of keeping it.
		ClearViewBitmap();
		return;
	}
	lumo::ViewBitmap& vb = fState->viewBitmap;
	// A copy that shares the pixels: the caller may delete its bitmap.
	vb.bitmap = std::make_shared<BBitmap>(bitmap);
	vb.source = source;
	vb.destination = destination;
	vb.follow = followFlags;
	vb.options = options;
	Invalidate();
}

void BView::SetViewBitmap(const BBitmap* bitmap, uint32 followFlags, uint32 options)
{
	// Only null is tested, to protect the Bounds() call; the longer overload deals with an invalid
	// bitmap.
	if (bitmap == nullptr) {
		ClearViewBitmap();
		return;
	}
	BRect source = bitmap->Bounds();
	// The destination starts at (0, 0) of the view's coordinates, so the picture moves with the
	// content when the view scrolls.
	SetViewBitmap(bitmap, source, source.OffsetToCopy(0, 0), followFlags, options);
}

void BView::ClearViewBitmap()
{
	// Without a picture nothing would change on screen, so no redraw is requested.
	if (!fState->viewBitmap.bitmap)
		return;
	// Assigning a fresh value drops the view's reference to its bitmap and resets the rectangles
	// and options along with it.
	fState->viewBitmap = lumo::ViewBitmap();
	Invalidate();
}

void BView::_DrawViewBitmap(BRect updateRect)
{
	lumo::ViewBitmap& vb = fState->viewBitmap;
	if (!vb.bitmap)
		return;
	fState->Record(DrawOp::VIEW_BITMAP, vb.source, vb.destination, fState->highColor);
	Canvas canvas;
	if (!canvas.Begin(fState))
		return;
	// The picture is a background: its pixels replace what is below, alpha
	// and all, but composited when it has an alpha channel.
	drawing_mode mode = vb.bitmap->ColorSpace() == B_RGBA32 ? B_OP_ALPHA : B_OP_COPY;
	if ((vb.options & B_TILE_BITMAP) != 0) {
		BRect source = vb.source;
		// The whole bitmap can be tiled as it is, which saves making the cut-out below on each
		// redraw.
		if (source == vb.bitmap->Bounds()) {
			canvas.painter.TileBitmap(vb.bitmap.get(), updateRect, vb.destination.LeftTop(), mode);
		} else {
			// Tile only the chosen part: cut it out once.
			BBitmap part(source.OffsetToCopy(0, 0), vb.bitmap->ColorSpace());
			// Edges are inclusive, hence the + 1: a source of (8, 0, 23, 15) has an IntegerWidth
			// of 15 but is 16 pixels wide. Its pixels land at (0, 0) of the cut-out.
			part.ImportBits(vb.bitmap.get(), source.LeftTop(), BPoint(0, 0),
				source.IntegerWidth() + 1, source.IntegerHeight() + 1);
			// Tiles are laid out from the destination's corner, not from updateRect, so that
			// partial redraws line up with what is already there.
			canvas.painter.TileBitmap(&part, updateRect, vb.destination.LeftTop(), mode);
		}
	} else {
		canvas.painter.DrawBitmap(vb.bitmap.get(), vb.source, vb.destination, mode);
	}
	canvas.Done(updateRect);
}
