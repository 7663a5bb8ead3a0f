#ifndef LUMO_PAINTER_H
#define LUMO_PAINTER_H

// Kit-internal: draws into a block of B_RGB32 pixels (a window's buffer, a
// bitmap's pixels). Coordinates are the platform's: a pixel's centre lies at
// integer coordinates, and a rectangle includes its edges, so
// FillRect(BRect(0, 0, 9, 4)) covers 10 x 5 pixels. Fractional edges are
// rounded to whole pixels (x.5 up), so fills never smear across a
// neighbouring pixel. The origin is added to every coordinate before it is
// rounded; the clip is in device (target) coordinates.
//
// A Painter is used by one thread at a time. Different Painters may draw on
// different threads at once, also from the same bitmaps (the caches a
// bitmap carries are locked).

#include <memory>
#include <vector>

#include <Font.h>
#include <GraphicsDefs.h>
#include <Rect.h>

class BBitmap;
class BitmapScaleCache;

// The pixels drawn into: B, G, R, X bytes (the fourth byte is not
// meaningful), rows bytesPerRow apart (a multiple of 4).
struct PixelTarget {
	uint8* bits = nullptr;
	int32 width = 0;
	int32 height = 0;
	int32 bytesPerRow = 0;
};

// Whole pixels, edges included.
struct clipping_rect {
	int32 left;
	int32 top;
	int32 right;
	int32 bottom;
};

class Painter {
public:
	Painter();
	explicit Painter(const PixelTarget& target);
	~Painter();

	Painter(const Painter&) = delete;
	Painter& operator=(const Painter&) = delete;

	// Also resets the clip to the whole target.
	void SetTarget(const PixelTarget& target);
	const PixelTarget& Target() const { return fTarget; }

	// The drawable area: the union of these rectangles (they may overlap),
	// always limited to the target. An empty list draws nothing.
	void SetClipping(const std::vector<clipping_rect>& rects);
	void SetClipping(const clipping_rect& rect);
	// The whole target.
	void ClearClipping();
	const std::vector<clipping_rect>& Clipping() const { return fClip; }

	void SetOrigin(BPoint origin) { fOrigin = origin; }
	BPoint Origin() const { return fOrigin; }

	void SetHighColor(rgb_color color) { fHighColor = color; }
	rgb_color HighColor() const { return fHighColor; }
	void SetLowColor(rgb_color color) { fLowColor = color; }
	rgb_color LowColor() const { return fLowColor; }
	// B_OP_COPY draws the pattern's high and low pixels opaque; B_OP_OVER
	// draws only its high pixels; B_OP_ALPHA also blends them by the
	// colours' alpha; B_OP_ERASE draws high pixels in the low colour;
	// B_OP_INVERT inverts what lies under the high pixels. B_OP_ADD,
	// B_OP_SUBTRACT, B_OP_MIN, B_OP_MAX and B_OP_BLEND combine the colour
	// with what lies below, channel by channel.
	void SetDrawingMode(drawing_mode mode) { fDrawingMode = mode; }
	drawing_mode DrawingMode() const { return fDrawingMode; }
	void SetPenSize(float size) { fPenSize = size; }
	float PenSize() const { return fPenSize; }
	void SetFont(const BFont& font) { fFont = font; }
	const BFont& Font() const { return fFont; }

	void FillRect(BRect rect, const pattern& p = B_SOLID_HIGH);
	void StrokeRect(BRect rect, const pattern& p = B_SOLID_HIGH);
	void InvertRect(BRect rect);
	// Both end points included.
	void StrokeLine(BPoint start, BPoint end, const pattern& p = B_SOLID_HIGH);
	void FillRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p = B_SOLID_HIGH);
	void StrokeRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p = B_SOLID_HIGH);
	void FillTriangle(BPoint a, BPoint b, BPoint c, const pattern& p = B_SOLID_HIGH);
	void StrokeTriangle(BPoint a, BPoint b, BPoint c, const pattern& p = B_SOLID_HIGH);
	void FillPolygon(const BPoint* points, int32 count, const pattern& p = B_SOLID_HIGH);
	void StrokePolygon(const BPoint* points, int32 count, bool closed = true,
	                   const pattern& p = B_SOLID_HIGH);
	// The ellipse that fits the rectangle.
	void FillEllipse(BRect rect, const pattern& p = B_SOLID_HIGH);
	void StrokeEllipse(BRect rect, const pattern& p = B_SOLID_HIGH);

	// Draws UTF-8 text in the high colour with the current font; the bottom
	// row of the letters that sit on the baseline is baseline.y. Returns the
	// advance (what BFont::StringWidth gives).
	float DrawString(const char* string, BPoint baseline);
	float DrawString(const char* string, int32 length, BPoint baseline);
	float DrawString(const char* string, BPoint baseline, const BFont& font, rgb_color color);

	// Draws the part src of bitmap (bitmap coordinates) into dst. When both
	// have the same size in pixels the pixels are copied; otherwise they are
	// scaled (area averaging to shrink, bilinear to enlarge), and the scaled
	// rendition is kept with the bitmap so the same draw again costs a copy.
	// B_RGB32 sources are opaque; B_RGBA32 ones are composited over what
	// lies below by their (straight) alpha; B_RGB24, B_GRAY8, B_CMAP8 (the
	// system palette), B_RGB16 and B_RGB15 are converted. A clipped draw
	// writes exactly the pixels the unclipped one writes there.
	void DrawBitmap(const BBitmap* bitmap, BRect src, BRect dst, drawing_mode mode = B_OP_COPY);
	// The whole bitmap at natural size, its top-left pixel at `where'.
	void DrawBitmap(const BBitmap* bitmap, BPoint where, drawing_mode mode = B_OP_COPY);
	// Covers area with copies of bitmap at natural size, one of them with
	// its top-left pixel at phase.
	void TileBitmap(const BBitmap* bitmap, BRect area, BPoint phase, drawing_mode mode = B_OP_COPY);

	// Kit-internal: drops the halved levels and the rendition cached with
	// bitmap (benchmarks use it to measure a cold draw).
	static void ForgetCaches(const BBitmap* bitmap);

private:
	struct CairoState;

	bool SetSource(const pattern& p);
	void FillPath(const pattern& p, bool antialias);
	void StrokePath(const pattern& p, float width, bool antialias);
	bool PrepareCairo();
	void FinishCairo();
	// The pixels the rectangle covers, in device coordinates.
	void BoxFor(BRect rect, int32* left, int32* top, int32* right, int32* bottom) const;
	void Blit(const BBitmap* bitmap, int32 left, int32 top, int32 right, int32 bottom,
	          int32 originX, int32 originY, bool wrap);
	static BitmapScaleCache& ScaleCacheOf(const BBitmap* bitmap);

	PixelTarget fTarget;
	std::vector<clipping_rect> fClip;
	BPoint fOrigin;
	rgb_color fHighColor = {0, 0, 0, 255};
	rgb_color fLowColor = {255, 255, 255, 255};
	drawing_mode fDrawingMode = B_OP_COPY;
	float fPenSize = 1.0f;
	BFont fFont;
	std::unique_ptr<CairoState> fCairo;
};

#endif
