/*
 * Draws shapes, text and bitmaps into a 32-bit pixel buffer supplied as the target. Shapes and
 * text go through a cairo surface laid over that memory, while bitmaps are written to it directly,
 * so bitmap drawing flushes the surface first and marks it dirty afterwards. A shape method snaps
 * its coordinates to whole pixels, calls PrepareCairo, adds a path and ends in FinishCairo, with
 * colour and operator chosen by SetSource. The clip is a list of rectangles kept inside the
 * target: cairo gets it lazily, and Blit walks it itself. Without a target or with an empty clip
 * nothing is drawn.
 */
#include <Painter.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <cairo.h>

#include <Bitmap.h>

#include "BitmapScaler.h"
#include "ColorConversion.h"
#include "FontEngine.h"
#include "ThreadPool.h"

namespace {

// Whole pixels, edges included; empty when right < left or bottom < top.
struct PixelBox {
	int32 left, top, right, bottom;

	bool IsEmpty() const { return right < left || bottom < top; }
	// Both edges count, so left 3 and right 3 make a width of 1. The result means something only
	// for a box that is not empty.
	int32 Width() const { return right - left + 1; }
	int32 Height() const { return bottom - top + 1; }
};

// Areas that do not meet give a box with right < left or bottom < top, so the result needs an
// IsEmpty test before use.
PixelBox intersect(const PixelBox& a, const clipping_rect& b)
{
	return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
	        std::min(a.bottom, b.bottom)};
}

// A coordinate to the pixel whose centre is nearest, x.5 going up. Far-away
// values are pinned so that the arithmetic after them cannot overflow.
int32 snap(float value)
{
	// Only NaN differs from itself. std::clamp would let it through, and converting it to an
	// integer is undefined.
	if (!(value == value))
		return 0;
	value = std::clamp(value, -1.0e8f, 1.0e8f);
	// floor, not a plain cast, keeps the rounding even across zero: -1.2 becomes floor(-0.7) = -1,
	// where a cast would give 0.
	return static_cast<int32>(std::floor(value + 0.5f));
}

// True when all eight rows equal byte. SetSource asks this to use a plain colour instead of
// building a tile.
bool is_solid(const pattern& p, uint8 byte)
{
	for (uint8 row : p.data) {
		if (row != byte)
			return false;
	}
	return true;
}

// v / 255 rounded to nearest without a division, for v up to 255 * 255. For 65025: 65153 + 254 =
// 65407, and 65407 >> 8 = 255.
inline uint8 div255(uint32 v)
{
	v += 128;
	return static_cast<uint8>((v + (v >> 8)) >> 8);
}

// Straight-alpha B, G, R, A pixels over a row.
void blend_straight_row(const uint8* src, uint8* dst, int32 count)
{
	// The fourth destination byte is left as it was, since the RGB24 surface over the target
	// ignores it.
	for (int32 i = 0; i < count; i++, src += 4, dst += 4) {
		uint32 a = src[3];
		if (a == 255) {
			dst[0] = src[0];
			dst[1] = src[1];
			dst[2] = src[2];
		} else if (a != 0) {
			// The two weights add up to 255, which keeps the sum within div255's range. Source 200
			// at alpha 128 over 100 gives 25600 + 12700 = 38300, hence 150.
			dst[0] = div255(src[0] * a + dst[0] * (255 - a));
			dst[1] = div255(src[1] * a + dst[1] * (255 - a));
			dst[2] = div255(src[2] * a + dst[2] * (255 - a));
		}
	}
}

struct CairoColor {
	double r, g, b, a;
};

// Channels scaled to 0..1 and not premultiplied, as cairo_set_source_rgba expects. Without
// useAlpha the colour is opaque whatever its alpha says.
CairoColor cairo_color(rgb_color c, bool useAlpha)
{
	return {c.red / 255.0, c.green / 255.0, c.blue / 255.0, useAlpha ? c.alpha / 255.0 : 1.0};
}

} // namespace

// The surface and context over the target's bits. PrepareCairo makes them on first use and
// SetTarget replaces the whole state when the target changes. clipValid says whether the context's
// clip still matches fClip.
struct Painter::CairoState {
	cairo_surface_t* surface = nullptr;
	cairo_t* cr = nullptr;
	bool clipValid = false;

	~CairoState()
	{
		// Both are null if nothing was drawn through cairo. The surface only borrows the target's
		// bits, so destroying it leaves the pixels in place.
		if (cr != nullptr)
			cairo_destroy(cr);
		if (surface != nullptr)
			cairo_surface_destroy(surface);
	}
};

Painter::Painter() : fCairo(std::make_unique<CairoState>())
{
}

Painter::Painter(const PixelTarget& target) : Painter()
{
	SetTarget(target);
}

// Defined here because the unique_ptr needs the complete CairoState to delete it.
Painter::~Painter() = default;

void Painter::SetTarget(const PixelTarget& target)
{
	PixelTarget valid = target;
	// Pixels take four bytes, so a row must hold at least width * 4 of them and keep the next row
	// aligned to 32 bits. A target that fails is replaced by an empty one, not reported.
	if (valid.bits == nullptr || valid.width <= 0 || valid.height <= 0 ||
	    valid.bytesPerRow < valid.width * 4 || valid.bytesPerRow % 4 != 0) {
		valid = PixelTarget();
	}
	// Views set the same target before every drawing call; the cairo
	// surface over it can stay.
	bool same = valid.bits == fTarget.bits && valid.width == fTarget.width &&
	            valid.height == fTarget.height && valid.bytesPerRow == fTarget.bytesPerRow;
	fTarget = valid;
	// The old surface points at the old bits, so it has to go. The next PrepareCairo builds
	// another.
	if (!same)
		fCairo = std::make_unique<CairoState>();
	// The clip is reset even when the target is the same, so SetClipping has to come after
	// SetTarget.
	ClearClipping();
}

// Rectangles are in target pixels; fOrigin is not added. An empty list, or one wholly outside the
// target, means that nothing is drawn, not that drawing is unlimited.
void Painter::SetClipping(const std::vector<clipping_rect>& rects)
{
	fClip.clear();
	for (const clipping_rect& r : rects) {
		// Blit has no bounds check of its own and relies on this cut to stay inside the buffer. In
		// a target 100 wide, 90..120 becomes 90..99.
		clipping_rect c = {std::max(r.left, 0), std::max(r.top, 0),
		                   std::min(r.right, fTarget.width - 1),
		                   std::min(r.bottom, fTarget.height - 1)};
		if (c.left <= c.right && c.top <= c.bottom)
			fClip.push_back(c);
	}
	// cairo's clip is rebuilt at the next PrepareCairo, so several changes in a row cost one
	// rebuild.
	fCairo->clipValid = false;
}

void Painter::SetClipping(const clipping_rect& rect)
{
	SetClipping(std::vector<clipping_rect>{rect});
}

void Painter::ClearClipping()
{
	fClip.clear();
	if (fTarget.bits != nullptr)
		fClip.push_back({0, 0, fTarget.width - 1, fTarget.height - 1});
	fCairo->clipValid = false;
}

// Has to return true before fCairo->cr is used: on false it may still be null. On true the context
// exists, its clip matches fClip and its path is empty.
bool Painter::PrepareCairo()
{
	if (fTarget.bits == nullptr || fClip.empty())
		return false;
	CairoState& state = *fCairo;
	if (state.cr == nullptr) {
		// RGB24 takes 32 bits a pixel with the top byte unused. The bits are not copied, so they
		// must outlive the surface.
		state.surface = cairo_image_surface_create_for_data(
		    fTarget.bits, CAIRO_FORMAT_RGB24, fTarget.width, fTarget.height, fTarget.bytesPerRow);
		state.cr = cairo_create(state.surface);
		state.clipValid = false;
	}
	// cairo reports failures through a context in an error state rather than a null pointer, and
	// that state sticks. This also catches a surface that could not be made.
	if (cairo_status(state.cr) != CAIRO_STATUS_SUCCESS)
		return false;
	if (!state.clipValid) {
		cairo_reset_clip(state.cr);
		// cairo_clip takes the whole current path, so leftovers would become part of the clip.
		cairo_new_path(state.cr);
		// All rectangles go into one path because successive cairo_clip calls intersect instead of
		// adding up. The + 1.0 includes the right and bottom edge pixels.
		for (const clipping_rect& r : fClip) {
			cairo_rectangle(state.cr, r.left, r.top, r.right - r.left + 1.0,
			                r.bottom - r.top + 1.0);
		}
		cairo_clip(state.cr);
		state.clipValid = true;
	}
	cairo_new_path(state.cr);
	return true;
}

// Sets cairo's operator and source for the pattern in the drawing mode;
// false when nothing would be drawn.
bool Painter::SetSource(const pattern& p)
{
	cairo_t* cr = fCairo->cr;

	// What the pattern's set and clear bits draw, and how.
	rgb_color high = fHighColor;
	rgb_color low = fLowColor;
	// With drawHigh or drawLow false, the pixels under those bits stay untouched. Only B_OP_ALPHA
	// uses the colour's own alpha; the other modes take it as opaque.
	bool drawHigh = true, drawLow = true, useAlpha = false;
	cairo_operator_t op = CAIRO_OPERATOR_SOURCE;
	double opacity = 1.0;
	switch (fDrawingMode) {
		case B_OP_COPY:
		case B_OP_SELECT:
			break;
		case B_OP_OVER:
			drawLow = false;
			op = CAIRO_OPERATOR_OVER;
			break;
		case B_OP_ERASE:
			high = fLowColor;
			drawLow = false;
			op = CAIRO_OPERATOR_OVER;
			break;
		case B_OP_ALPHA:
			useAlpha = true;
			op = CAIRO_OPERATOR_OVER;
			break;
		case B_OP_INVERT:
			// The difference from white inverts each channel: 200 becomes 55, and a second pass
			// brings back 200.
			high = make_color(255, 255, 255);
			drawLow = false;
			op = CAIRO_OPERATOR_DIFFERENCE;
			break;
		case B_OP_ADD:
			drawLow = false;
			op = CAIRO_OPERATOR_ADD;
			break;
		case B_OP_SUBTRACT:
			// cairo has no saturating subtraction; the difference is the
			// same wherever the colour is darker than what lies below.
			drawLow = false;
			op = CAIRO_OPERATOR_DIFFERENCE;
			break;
		case B_OP_MIN:
			drawLow = false;
			op = CAIRO_OPERATOR_DARKEN;
			break;
		case B_OP_MAX:
			drawLow = false;
			op = CAIRO_OPERATOR_LIGHTEN;
			break;
		case B_OP_BLEND:
			drawLow = false;
			op = CAIRO_OPERATOR_OVER;
			// Half opacity averages the colour with what lies below: 200 over 100 gives about 150.
			opacity = 0.5;
			break;
	}
	cairo_set_operator(cr, op);

	bool solidHigh = is_solid(p, 0xff);
	bool solidLow = is_solid(p, 0x00);
	if (solidHigh || solidLow) {
		// A pattern of clear bits draws nothing in the modes that leave those bits alone.
		if (solidHigh ? !drawHigh : !drawLow)
			return false;
		CairoColor c = cairo_color(solidHigh ? high : low, useAlpha);
		cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * opacity);
		return true;
	}

	// An 8 x 8 tile of the pattern, aligned to the target's pixels.
	cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
	uint8* data = cairo_image_surface_get_data(tile);
	int32 stride = cairo_image_surface_get_stride(tile);
	// ARGB32 holds colour already multiplied by alpha, unlike the solid source above, which cairo
	// multiplies itself. In B_OP_BLEND alpha is 128, so red 200 is stored as 100. An undrawn bit
	// becomes 0, fully transparent.
	auto premultiplied = [&](rgb_color color, bool draw) -> uint32 {
		if (!draw)
			return 0;
		uint32 a = useAlpha ? color.alpha : 255;
		a = static_cast<uint32>(a * opacity + 0.5);
		return (a << 24) | (div255(color.red * a) << 16) | (div255(color.green * a) << 8) |
		       div255(color.blue * a);
	};
	uint32 highPixel = premultiplied(high, drawHigh);
	uint32 lowPixel = premultiplied(low, drawLow);
	for (int32 y = 0; y < 8; y++) {
		uint32* row = reinterpret_cast<uint32*>(data + y * stride);
		// The highest bit is the leftmost pixel: a row of 0xa0 sets x = 0 and x = 2.
		for (int32 x = 0; x < 8; x++)
			row[x] = (p.data[y] & (0x80 >> x)) != 0 ? highPixel : lowPixel;
	}
	// The tile was written behind cairo's back, so cairo has to be told before reading it.
	cairo_surface_mark_dirty(tile);
	cairo_pattern_t* source = cairo_pattern_create_for_surface(tile);
	// Repeats from the target's corner, not from fOrigin or the shape, so the patterns of
	// neighbouring shapes line up.
	cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
	cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
	cairo_set_source(cr, source);
	// The context keeps a reference to the pattern and the pattern one to the tile, so both
	// outlive these releases.
	cairo_pattern_destroy(source);
	cairo_surface_destroy(tile);
	return true;
}

// Fills the path the caller has put into the context after a successful PrepareCairo, and leaves
// the context without a path.
void Painter::FillPath(const pattern& p, bool antialias)
{
	cairo_t* cr = fCairo->cr;
	cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
	// StrokeRect relies on this rule: its inner rectangle becomes a hole.
	cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
	if (SetSource(p))
		cairo_fill(cr);
	FinishCairo();
}

void Painter::StrokePath(const pattern& p, float width, bool antialias)
{
	cairo_t* cr = fCairo->cr;
	cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
	cairo_set_line_width(cr, std::max(width, 0.01f));
	// Square caps reach half a pen past each end, so a one-pixel line between the centres 2.5 and
	// 5.5 covers 2 to 6, both end pixels included.
	cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
	cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
	if (SetSource(p))
		cairo_stroke(cr);
	FinishCairo();
}

void Painter::FinishCairo()
{
	// When SetSource returned false the path was not consumed; it must not leak into the next
	// shape. The flush then puts finished pixels into the buffer for code that reads it directly.
	cairo_new_path(fCairo->cr);
	cairo_surface_flush(fCairo->surface);
}

void Painter::BoxFor(BRect rect, int32* left, int32* top, int32* right, int32* bottom) const
{
	*left = snap(rect.left + fOrigin.x);
	*top = snap(rect.top + fOrigin.y);
	*right = snap(rect.right + fOrigin.x);
	*bottom = snap(rect.bottom + fOrigin.y);
}

void Painter::FillRect(BRect rect, const pattern& p)
{
	PixelBox box;
	BoxFor(rect, &box.left, &box.top, &box.right, &box.bottom);
	if (box.IsEmpty() || !PrepareCairo())
		return;
	cairo_rectangle(fCairo->cr, box.left, box.top, box.Width(), box.Height());
	FillPath(p, false);
}

// Draws the frame as the area between two rectangles, so the pen grows inwards and never leaves
// the box.
void Painter::StrokeRect(BRect rect, const pattern& p)
{
	PixelBox box;
	BoxFor(rect, &box.left, &box.top, &box.right, &box.bottom);
	if (box.IsEmpty() || !PrepareCairo())
		return;
	int32 pen = std::max(1, snap(fPenSize));
	cairo_t* cr = fCairo->cr;
	cairo_rectangle(cr, box.left, box.top, box.Width(), box.Height());
	// Box 0..9 with pen 2 has the inner box 2..7. When the pen leaves no inside, the hole is
	// skipped and the whole box is filled.
	PixelBox inner = {box.left + pen, box.top + pen, box.right - pen, box.bottom - pen};
	if (!inner.IsEmpty())
		cairo_rectangle(cr, inner.left, inner.top, inner.Width(), inner.Height());
	FillPath(p, false);
}

void Painter::InvertRect(BRect rect)
{
	drawing_mode mode = fDrawingMode;
	fDrawingMode = B_OP_INVERT;
	FillRect(rect, B_SOLID_HIGH);
	fDrawingMode = mode;
}

void Painter::StrokeLine(BPoint start, BPoint end, const pattern& p)
{
	int32 x0 = snap(start.x + fOrigin.x), y0 = snap(start.y + fOrigin.y);
	int32 x1 = snap(end.x + fOrigin.x), y1 = snap(end.y + fOrigin.y);
	if (!PrepareCairo())
		return;
	cairo_t* cr = fCairo->cr;
	// Thin horizontal and vertical lines are filled as rectangles, whichever end comes first: x
	// from 5 to 2 starts at 2 and is 4 wide.
	if (fPenSize <= 1.5f && (x0 == x1 || y0 == y1)) {
		cairo_rectangle(cr, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0) + 1,
		                std::abs(y1 - y0) + 1);
		FillPath(p, false);
		return;
	}
	// Half a pixel moves the ends to pixel centres. Antialiasing is used only for pens wider than
	// 1.5.
	cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
	cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
	StrokePath(p, std::max(fPenSize, 1.0f), fPenSize > 1.5f);
}

namespace {

// An ellipse quarter by quarter round a box: corners of radii rx, ry.
void add_rounded_box(cairo_t* cr, double x, double y, double w, double h, double rx, double ry)
{
	rx = std::min(rx, w / 2);
	ry = std::min(ry, h / 2);
	// Also catches the negative radii StrokeRoundRect passes when half the pen exceeds the radius.
	if (rx <= 0 || ry <= 0) {
		cairo_rectangle(cr, x, y, w, h);
		return;
	}
	// Corners run clockwise from the top right, as cairo's angles do with y pointing down.
	// cairo_arc joins each arc to the end of the last one by a straight line, which makes the
	// sides.
	struct Corner {
		double cx, cy, from;
	} corners[4] = {{x + w - rx, y + ry, -M_PI / 2},
	                {x + w - rx, y + h - ry, 0},
	                {x + rx, y + h - ry, M_PI / 2},
	                {x + rx, y + ry, M_PI}};
	cairo_new_sub_path(cr);
	for (const Corner& c : corners) {
		// A unit circle is scaled into the ellipse. Points already in the path keep their place
		// after the restore, and a later stroke gets an even pen instead of a stretched one.
		cairo_save(cr);
		cairo_translate(cr, c.cx, c.cy);
		cairo_scale(cr, rx, ry);
		cairo_arc(cr, 0, 0, 1, c.from, c.from + M_PI / 2);
		cairo_restore(cr);
	}
	cairo_close_path(cr);
}

} // namespace

void Painter::FillRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p)
{
	PixelBox box;
	BoxFor(rect, &box.left, &box.top, &box.right, &box.bottom);
	if (box.IsEmpty() || !PrepareCairo())
		return;
	add_rounded_box(fCairo->cr, box.left, box.top, box.Width(), box.Height(), xRadius, yRadius);
	FillPath(p, xRadius > 0 && yRadius > 0);
}

void Painter::StrokeRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p)
{
	PixelBox box;
	BoxFor(rect, &box.left, &box.top, &box.right, &box.bottom);
	if (box.IsEmpty() || !PrepareCairo())
		return;
	double pen = std::max(fPenSize, 1.0f);
	// A stroke is centred on its path, so the path moves in by half the pen to keep the outer edge
	// on the box. Box 0..19 with pen 4 gives a path from 2 to 18 and a stroke from 0 to 20.
	double inset = pen / 2;
	add_rounded_box(fCairo->cr, box.left + inset, box.top + inset, box.Width() - pen,
	                box.Height() - pen, xRadius - inset, yRadius - inset);
	StrokePath(p, static_cast<float>(pen), true);
}

void Painter::FillEllipse(BRect rect, const pattern& p)
{
	PixelBox box;
	BoxFor(rect, &box.left, &box.top, &box.right, &box.bottom);
	if (box.IsEmpty() || !PrepareCairo())
		return;
	// Radii of half the box make the four corner arcs meet, with no straight sides left.
	add_rounded_box(fCairo->cr, box.left, box.top, box.Width(), box.Height(), box.Width() / 2.0,
	                box.Height() / 2.0);
	FillPath(p, true);
}

void Painter::StrokeEllipse(BRect rect, const pattern& p)
{
	PixelBox box;
	BoxFor(rect, &box.left, &box.top, &box.right, &box.bottom);
	if (box.IsEmpty() || !PrepareCairo())
		return;
	double pen = std::max(fPenSize, 1.0f);
	double inset = pen / 2;
	double w = box.Width() - pen, h = box.Height() - pen;
	add_rounded_box(fCairo->cr, box.left + inset, box.top + inset, w, h, w / 2, h / 2);
	StrokePath(p, static_cast<float>(pen), true);
}

void Painter::FillTriangle(BPoint a, BPoint b, BPoint c, const pattern& p)
{
	BPoint points[3] = {a, b, c};
	FillPolygon(points, 3, p);
}

void Painter::StrokeTriangle(BPoint a, BPoint b, BPoint c, const pattern& p)
{
	BPoint points[3] = {a, b, c};
	StrokePolygon(points, 3, true, p);
}

void Painter::FillPolygon(const BPoint* points, int32 count, const pattern& p)
{
	if (points == nullptr || count < 3 || !PrepareCairo())
		return;
	cairo_t* cr = fCairo->cr;
	// Without a current point cairo_line_to acts as a move, so the first point starts the outline.
	for (int32 i = 0; i < count; i++) {
		cairo_line_to(cr, snap(points[i].x + fOrigin.x) + 0.5, snap(points[i].y + fOrigin.y) + 0.5);
	}
	cairo_close_path(cr);
	cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
	// Unlike FillPath's even-odd rule, this one does not punch holes where an outline winds twice
	// the same way round an area.
	cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
	if (SetSource(p)) {
		// The outline's pixels belong to the polygon, as a rectangle's edges
		// do to the rectangle.
		cairo_fill_preserve(cr);
		cairo_set_line_width(cr, 1.0);
		// Round joins keep sharp corners from growing the long spikes that mitred ones would.
		cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
		cairo_stroke(cr);
	}
	FinishCairo();
}

void Painter::StrokePolygon(const BPoint* points, int32 count, bool closed, const pattern& p)
{
	if (points == nullptr || count < 2 || !PrepareCairo())
		return;
	cairo_t* cr = fCairo->cr;
	for (int32 i = 0; i < count; i++) {
		cairo_line_to(cr, snap(points[i].x + fOrigin.x) + 0.5, snap(points[i].y + fOrigin.y) + 0.5);
	}
	if (closed)
		cairo_close_path(cr);
	StrokePath(p, std::max(fPenSize, 1.0f), fPenSize > 1.5f);
}

float Painter::DrawString(const char* string, BPoint baseline)
{
	return DrawString(string, string != nullptr ? static_cast<int32>(strlen(string)) : 0, baseline);
}

// Swaps font and high colour in for the one call and puts the painter's own back afterwards.
float Painter::DrawString(const char* string, BPoint baseline, const BFont& font, rgb_color color)
{
	BFont oldFont = fFont;
	rgb_color oldColor = fHighColor;
	fFont = font;
	fHighColor = color;
	float advance = DrawString(string, baseline);
	fFont = oldFont;
	fHighColor = oldColor;
	return advance;
}

float Painter::DrawString(const char* string, int32 length, BPoint baseline)
{
	// The width is returned even when nothing can be drawn, so that a caller can still advance by
	// it.
	if (!PrepareCairo())
		return font_engine_string_width(fFont, string, length);
	// Letters sit on the bottom edge of the baseline's pixel row.
	double x = snap(baseline.x + fOrigin.x);
	// In cairo, y = 10 is the top of pixel row 10 and 11 its bottom edge, hence the + 1.
	double y = snap(baseline.y + fOrigin.y) + 1;
	cairo_t* cr = fCairo->cr;
	CairoColor c = cairo_color(fHighColor, fDrawingMode == B_OP_ALPHA);
	cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
	cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
	float advance = font_engine_draw_string(cr, fFont, string, length, x, y);
	FinishCairo();
	return advance;
}

// Bitmaps.

namespace {

// Guards every bitmap's fScaleCache pointer: it is made by the first thread
// that draws the bitmap scaled, and read by any thread that draws or drops
// the caches. What the cache holds has a lock of its own.
std::mutex& scale_cache_pointer_lock()
{
	static std::mutex sLock;
	return sLock;
}

} // namespace

// The cache belongs to the bitmap, so the reference is good only while the bitmap lives. It comes
// back unlocked: the caller takes cache.lock before touching the contents.
BitmapScaleCache& Painter::ScaleCacheOf(const BBitmap* bitmap)
{
	std::lock_guard<std::mutex> lock(scale_cache_pointer_lock());
	if (bitmap->fScaleCache == nullptr)
		bitmap->fScaleCache = std::make_unique<BitmapScaleCache>();
	return *bitmap->fScaleCache;
}

void Painter::ForgetCaches(const BBitmap* bitmap)
{
	if (bitmap == nullptr)
		return;
	BitmapScaleCache* cache = nullptr;
	{
		// This lock is released before waiting for cache->lock, which DrawBitmap holds for a whole
		// scaled drawing. Otherwise one slow drawing would hold up every other bitmap's lookup.
		std::lock_guard<std::mutex> lock(scale_cache_pointer_lock());
		cache = bitmap->fScaleCache.get();
	}
	if (cache == nullptr)
		return;
	std::lock_guard<std::mutex> lock(cache->lock);
	// Empties the cache but keeps the object, so references from ScaleCacheOf stay valid.
	cache->Clear();
}

namespace {

// Copies count pixels of a row in `space' from pixel x into a B_RGB32 row.
void copy_pixels(const uint8* srcRow, color_space space, int32 x, int32 count, uint8* dst,
                 std::vector<uint8>& scratch)
{
	// The colour space, not the drawing mode, decides here: B_RGB32 overwrites, B_RGBA32 blends by
	// its alpha, and the rest is converted into scratch and then blended.
	switch (space) {
		case B_RGB32:
			memcpy(dst, srcRow + x * 4, count * 4);
			return;
		case B_RGBA32:
			blend_straight_row(srcRow + x * 4, dst, count);
			return;
		default:
			scratch.resize(static_cast<size_t>(count) * 4);
			convert_row_to_bgra(srcRow, space, x, count, scratch.data());
			blend_straight_row(scratch.data(), dst, count);
			return;
	}
}

inline int32 wrap_index(int32 value, int32 size)
{
	// % keeps the sign of the dividend: -1 % 8 is -1, which becomes 7. size must be above zero.
	int32 r = value % size;
	return r < 0 ? r + size : r;
}

} // namespace

// Copies the bitmap unscaled into the box (device pixels, limited by the
// clip), its pixel (0, 0) at (originX, originY); with wrap it repeats.
void Painter::Blit(const BBitmap* bitmap, int32 left, int32 top, int32 right, int32 bottom,
                   int32 originX, int32 originY, bool wrap)
{
	if (fTarget.bits == nullptr)
		return;
	const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
	const int32 width = bitmap->Width(), height = bitmap->Height();
	const int32 srcBpr = bitmap->BytesPerRow();
	const color_space space = bitmap->ColorSpace();
	if (!can_convert_color_space(space))
		return;
	if (!wrap) {
		// Without wrapping, the box is cut to the picture, so the source indices below stay inside
		// the bitmap.
		left = std::max(left, originX);
		top = std::max(top, originY);
		right = std::min(right, originX + width - 1);
		bottom = std::min(bottom, originY + height - 1);
	}
	PixelBox area = {left, top, right, bottom};
	const PixelTarget target = fTarget;

	for (const clipping_rect& c : fClip) {
		PixelBox box = intersect(area, c);
		if (box.IsEmpty())
			continue;
		// Draws rows from up to, not including, to, counted from the box's top. Each call has its
		// own scratch, so parallel calls do not share it.
		auto rows = [&](int32 from, int32 to) {
			std::vector<uint8> scratch;
			for (int32 y = box.top + from; y < box.top + to; y++) {
				int32 sy = y - originY;
				if (wrap)
					sy = wrap_index(sy, height);
				const uint8* srcRow = bits + int64(sy) * srcBpr;
				uint8* dstRow = target.bits + int64(y) * target.bytesPerRow;
				int32 x = box.left;
				while (x <= box.right) {
					int32 sx = x - originX;
					if (wrap)
						sx = wrap_index(sx, width);
					// The longest run that stays within both the box and the source row. With
					// width 8, sx = 6 and 10 pixels to go, the runs are 2 and 8.
					int32 n = std::min(box.right - x + 1, width - sx);
					copy_pixels(srcRow, space, sx, n, dstRow + int64(x) * 4, scratch);
					x += n;
				}
			}
		};
		int64 pixels = int64(box.Width()) * box.Height();
		// From 262144 pixels on the rows are split over the thread pool; smaller areas are drawn
		// on this thread.
		if (pixels >= 512 * 512)
			ThreadPool::Default().ParallelForEach(box.Height(), 16, rows);
		else
			rows(0, box.Height());
	}
}

void Painter::DrawBitmap(const BBitmap* bitmap, BPoint where, drawing_mode mode)
{
	if (bitmap == nullptr || !bitmap->IsValid())
		return;
	BRect bounds = bitmap->Bounds();
	DrawBitmap(bitmap, bounds, bounds.OffsetToCopy(where), mode);
}

void Painter::DrawBitmap(const BBitmap* bitmap, BRect src, BRect dst, drawing_mode)
{
	if (bitmap == nullptr || !bitmap->IsValid() || fTarget.bits == nullptr || fClip.empty())
		return;
	const BRect bounds = bitmap->Bounds();
	// src is in the bitmap's own coordinates; taking off the bounds' corner makes 0 its first
	// pixel.
	int32 sx0 = snap(src.left - bounds.left), sy0 = snap(src.top - bounds.top);
	int32 sx1 = snap(src.right - bounds.left), sy1 = snap(src.bottom - bounds.top);
	PixelBox d;
	BoxFor(dst, &d.left, &d.top, &d.right, &d.bottom);
	if (sx1 < sx0 || sy1 < sy0 || d.IsEmpty())
		return;

	// A source reaching past the picture is cut back to it, and the
	// destination with it in proportion.
	auto cut = [](int32& s0, int32& s1, int32& d0, int32& d1, int32 size) {
		// The scale is taken before either cut, so both use the original ratio. For size 100,
		// source -10..89 and destination 0..199 it is 2: the source becomes 0..89 and the
		// destination 20..199. False means nothing is left.
		double scale = double(d1 - d0 + 1) / (s1 - s0 + 1);
		if (s0 < 0) {
			d0 += static_cast<int32>(std::lround(-s0 * scale));
			s0 = 0;
		}
		if (s1 > size - 1) {
			d1 -= static_cast<int32>(std::lround((s1 - size + 1) * scale));
			s1 = size - 1;
		}
		return s0 <= s1 && d0 <= d1;
	};
	if (!cut(sx0, sx1, d.left, d.right, bitmap->Width()) ||
	    !cut(sy0, sy1, d.top, d.bottom, bitmap->Height())) {
		return;
	}

	if (fCairo->surface != nullptr)
		cairo_surface_flush(fCairo->surface);
	// Equal sizes need no scaling. The origin is where the picture's pixel 0 would land: sx0 = 10
	// drawn at 50 puts it at 40.
	if (sx1 - sx0 + 1 == d.Width() && sy1 - sy0 + 1 == d.Height()) {
		Blit(bitmap, d.left, d.top, d.right, d.bottom, d.left - sx0, d.top - sy0, false);
	} else {
		ScaleGeometry geometry = {sx0,    sy0,   sx1 - sx0 + 1, sy1 - sy0 + 1,
		                          d.left, d.top, d.Width(),     d.Height()};
		BitmapScaleCache& cache = ScaleCacheOf(bitmap);
		// Held until the drawing is done, so ForgetCaches on another thread cannot clear the cache
		// in the middle of it.
		std::lock_guard<std::mutex> lock(cache.lock);
		draw_bitmap_scaled(bitmap, cache, geometry, fClip, fTarget);
	}
	if (fCairo->surface != nullptr)
		cairo_surface_mark_dirty(fCairo->surface);
}

// phase is where pixel (0, 0) of one copy lands, in the same coordinates as area. It may lie
// outside the area, since Blit wraps in both directions.
void Painter::TileBitmap(const BBitmap* bitmap, BRect area, BPoint phase, drawing_mode)
{
	if (bitmap == nullptr || !bitmap->IsValid() || fTarget.bits == nullptr)
		return;
	PixelBox box;
	BoxFor(area, &box.left, &box.top, &box.right, &box.bottom);
	if (box.IsEmpty())
		return;
	if (fCairo->surface != nullptr)
		cairo_surface_flush(fCairo->surface);
	Blit(bitmap, box.left, box.top, box.right, box.bottom, snap(phase.x + fOrigin.x),
	     snap(phase.y + fOrigin.y), true);
	if (fCairo->surface != nullptr)
		cairo_surface_mark_dirty(fCairo->surface);
}
