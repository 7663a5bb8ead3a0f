#ifndef LUMO_VIEW_H
#define LUMO_VIEW_H

// A rectangle of a window (or of a bitmap that accepts views) that draws
// itself and takes the input aimed at it. Views form a tree: a view owns
// its children and deletes them with itself.
//
// Coordinates: Frame() is in the parent's coordinates; Bounds() is the
// same size and starts at the view's scroll offset (ScrollTo/ScrollBy), so
// scrolling shows another part of the view's own coordinate space.
//
// Threads: a view belongs to its window's thread. Another thread calls a
// view only while it holds the window's lock (BLooper::Lock). Drawing calls
// go straight into the window's buffer; what they touched reaches the
// screen once the window has handled its current message, or at Sync or
// Flush. Invalidate asks for a later Draw instead.

#include <vector>

#include <Font.h>
#include <GraphicsDefs.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Point.h>
#include <Rect.h>

class BBitmap;
class BMessage;
class BScrollBar;
class BWindow;

namespace lumo {
class ViewHost;
struct ViewState;
struct WindowState;
}

// The transit argument of MouseMoved.
enum {
	B_ENTERED_VIEW = 0,
	B_INSIDE_VIEW = 1,
	B_EXITED_VIEW = 2,
	B_OUTSIDE_VIEW = 3,
};

// Options of SetViewBitmap: where the picture sits in the view, and
// whether it repeats to fill it.
enum {
	B_TILE_BITMAP_X = 0x00000001,
	B_TILE_BITMAP_Y = 0x00000002,
	B_TILE_BITMAP = 0x00000003,
};

// The view colour that means "do not erase": the view's area keeps what
// its parent drew before Draw is called.
constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
constexpr rgb_color B_TRANSPARENT_32_BIT = B_TRANSPARENT_COLOR;

class BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	virtual ~BView();

	// Hooks.
	virtual void AttachedToWindow();
	virtual void AllAttached();
	virtual void DetachedFromWindow();
	virtual void AllDetached();
	// Called with the area to redraw in the view's coordinates; drawing is
	// clipped to it and to what the view shows.
	virtual void Draw(BRect updateRect);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	// The default moves the keyboard focus on Tab (Shift-Tab backwards) and
	// ignores every other key, so a view that overrides KeyDown passes the
	// keys it does not use on to BView::KeyDown.
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void KeyUp(const char* bytes, int32 numBytes);
	virtual void Pulse();
	// Called right after the view's size (position) changed, when the view
	// has B_FRAME_EVENTS; the arguments are the new Bounds() width and
	// height (the new frame's left top in parent coordinates).
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void FrameMoved(BPoint newPosition);
	virtual void MessageReceived(BMessage* message);
	virtual void WindowActivated(bool active);
	virtual void MakeFocus(bool focus = true);
	// The size the view would like (in Bounds() measure); the default is
	// its current size. ResizeToPreferred resizes to it.
	virtual void GetPreferredSize(float* width, float* height);
	virtual void ResizeToPreferred();

	// The tree. AddChild inserts before `before` (at the end when null);
	// a view already in a tree is refused.
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	bool RemoveSelf();
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* NextSibling() const;
	BView* PreviousSibling() const;
	BView* Parent() const;
	// Searches the whole subtree below this view (not the view itself).
	BView* FindView(const char* name) const;
	// The window the view is in; null for a view that is in no window or in
	// a bitmap.
	BWindow* Window() const;

	// Geometry.
	BRect Frame() const;
	BRect Bounds() const;
	void MoveTo(BPoint where);
	void MoveTo(float x, float y);
	void MoveBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void ResizeBy(float dx, float dy);
	void ScrollTo(BPoint where);
	void ScrollTo(float x, float y);
	void ScrollBy(float dx, float dy);
	// Scroll bars that follow this view: a BScrollBar targeting the view
	// registers itself here, and the view tells it when it scrolls by
	// other means than the bar.
	BScrollBar* ScrollBar(orientation posture) const;
	void SetScrollBar(orientation posture, BScrollBar* bar);

	uint32 ResizingMode() const;
	void SetResizingMode(uint32 mode);
	uint32 Flags() const;
	void SetFlags(uint32 flags);

	void Hide();
	void Show();
	// True when the view or one of its parents is hidden.
	bool IsHidden() const;
	bool IsHidden(const BView* lookingFrom) const;

	void ConvertToScreen(BPoint* point) const;
	BPoint ConvertToScreen(BPoint point) const;
	void ConvertToScreen(BRect* rect) const;
	BRect ConvertToScreen(BRect rect) const;
	void ConvertFromScreen(BPoint* point) const;
	BPoint ConvertFromScreen(BPoint point) const;
	void ConvertFromScreen(BRect* rect) const;
	BRect ConvertFromScreen(BRect rect) const;
	void ConvertToParent(BPoint* point) const;
	BPoint ConvertToParent(BPoint point) const;
	void ConvertToParent(BRect* rect) const;
	BRect ConvertToParent(BRect rect) const;
	void ConvertFromParent(BPoint* point) const;
	BPoint ConvertFromParent(BPoint point) const;
	void ConvertFromParent(BRect* rect) const;
	BRect ConvertFromParent(BRect rect) const;

	// Where the pointer is, in view coordinates, and which buttons are down.
	// checkMessageQueue is accepted for the platform's sake; the position is
	// always the latest the display server knows.
	void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);

	// Focus.
	bool IsFocus() const;

	// Redrawing.
	void Invalidate();
	void Invalidate(BRect rect);
	// Sends what was drawn to the screen; Sync also waits until it is there.
	void Flush() const;
	void Sync() const;

	// Colours and drawing state.
	void SetViewColor(rgb_color color);
	void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
	rgb_color ViewColor() const;
	void SetHighColor(rgb_color color);
	void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
	rgb_color HighColor() const;
	void SetLowColor(rgb_color color);
	void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
	rgb_color LowColor() const;
	void SetDrawingMode(drawing_mode mode);
	drawing_mode DrawingMode() const;
	void SetPenSize(float size);
	float PenSize() const;
	void MovePenTo(BPoint point);
	void MovePenTo(float x, float y);
	void MovePenBy(float dx, float dy);
	BPoint PenLocation() const;

	void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
	void GetFont(BFont* font) const;
	void SetFontSize(float size);
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	void GetFontHeight(font_height* height) const;

	// Drawing, in view coordinates, clipped to what the view shows.
	void FillRect(BRect rect, pattern p = B_SOLID_HIGH);
	void StrokeRect(BRect rect, pattern p = B_SOLID_HIGH);
	void StrokeLine(BPoint start, BPoint end, pattern p = B_SOLID_HIGH);
	// From the pen location; the pen then stays at `end`.
	void StrokeLine(BPoint end, pattern p = B_SOLID_HIGH);
	void FillRoundRect(BRect rect, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
	void StrokeRoundRect(BRect rect, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
	void FillTriangle(BPoint a, BPoint b, BPoint c, pattern p = B_SOLID_HIGH);
	void StrokeTriangle(BPoint a, BPoint b, BPoint c, pattern p = B_SOLID_HIGH);
	void FillPolygon(const BPoint* points, int32 count, pattern p = B_SOLID_HIGH);
	void FillEllipse(BRect rect, pattern p = B_SOLID_HIGH);
	void StrokeEllipse(BRect rect, pattern p = B_SOLID_HIGH);
	// The baseline starts at the point (at the pen); the pen moves to the
	// end of the string.
	void DrawString(const char* string, BPoint where);
	void DrawString(const char* string);
	void DrawString(const char* string, int32 length, BPoint where);

	// At a point: the bitmap at natural size, its top-left pixel at the
	// point. Into a rectangle: the whole bitmap (or its source rectangle)
	// scaled into the destination. The Async forms are the same here: the
	// pixels are in the window's buffer when the call returns.
	void DrawBitmap(const BBitmap* bitmap);
	void DrawBitmap(const BBitmap* bitmap, BPoint where);
	void DrawBitmap(const BBitmap* bitmap, BRect destination);
	void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
	void DrawBitmapAsync(const BBitmap* bitmap);
	void DrawBitmapAsync(const BBitmap* bitmap, BPoint where);
	void DrawBitmapAsync(const BBitmap* bitmap, BRect destination);
	void DrawBitmapAsync(const BBitmap* bitmap, BRect source, BRect destination);

	// A picture drawn behind Draw, after the view colour. The view keeps its
	// own copy, so the caller may delete the bitmap right after. `source`
	// is the part of the bitmap, `destination` where it goes in the view
	// (without B_TILE_BITMAP it is drawn once there; with it, repeated from
	// there across the view). followFlags is a resizing mode: how the
	// destination moves when the view changes size.
	void SetViewBitmap(const BBitmap* bitmap, BRect source, BRect destination,
		uint32 followFlags = B_FOLLOW_TOP | B_FOLLOW_LEFT, uint32 options = B_TILE_BITMAP);
	void SetViewBitmap(const BBitmap* bitmap, uint32 followFlags = B_FOLLOW_TOP | B_FOLLOW_LEFT,
		uint32 options = B_TILE_BITMAP);
	void ClearViewBitmap();

	// Kit-internal hook for Ctrl-letter shortcuts: the window calls it on
	// its key menu bar (BWindow::KeyMenuBar) with the lower-case key and the
	// modifiers; BMenuBar overrides it to invoke the enabled item with that
	// shortcut and returns true if it did. The default returns false.
	virtual bool InvokeShortcut(uint32 key, uint32 modifiers);

private:
	friend class BWindow;
	friend class lumo::ViewHost;
	friend struct lumo::ViewState;
	friend struct lumo::WindowState;

	void _DrawViewBitmap(BRect updateRect);

	BView(const BView&) = delete;
	BView& operator=(const BView&) = delete;

	lumo::ViewState* fState;
};

#endif
