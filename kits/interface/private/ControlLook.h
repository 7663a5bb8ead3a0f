#ifndef LUMO_CONTROL_LOOK_H
#define LUMO_CONTROL_LOOK_H

// Kit-internal: the colours and small drawing helpers every control shares,
// so that the controls look alike: flat panel grey, black text, grey when
// disabled.

#include <GraphicsDefs.h>
#include <Rect.h>

class BView;

namespace lumo {

constexpr rgb_color kPanelColor = {216, 216, 216, 255};
constexpr rgb_color kTextColor = {0, 0, 0, 255};
constexpr rgb_color kDisabledTextColor = {150, 150, 150, 255};
constexpr rgb_color kEdgeColor = {120, 120, 120, 255};
constexpr rgb_color kDisabledEdgeColor = {175, 175, 175, 255};
constexpr rgb_color kLightEdgeColor = {245, 245, 245, 255};
constexpr rgb_color kPressedColor = {184, 184, 184, 255};
constexpr rgb_color kFieldColor = {255, 255, 255, 255};
constexpr rgb_color kFocusColor = {40, 90, 200, 255};
constexpr rgb_color kMenuHighlightColor = {60, 110, 200, 255};
constexpr rgb_color kMenuHighlightTextColor = {255, 255, 255, 255};
constexpr rgb_color kSelectionColor = {170, 195, 240, 255};
// A scroll bar's track is recessed, light with a shadow along its top and
// left; its thumb is raised, darker, with a dark edge, a highlight along
// its top and left and a shadow along its bottom and right: the part that
// stands out is the part that moves.
constexpr rgb_color kTroughColor = {232, 232, 232, 255};
constexpr rgb_color kTroughShadowColor = {184, 184, 184, 255};
constexpr rgb_color kThumbColor = {176, 176, 176, 255};
constexpr rgb_color kThumbEdgeColor = {88, 88, 88, 255};
constexpr rgb_color kThumbHighlightColor = {208, 208, 208, 255};
constexpr rgb_color kThumbShadowColor = {144, 144, 144, 255};

// Ascent plus descent plus leading of the view's font, rounded up.
float LineHeight(const BView* view);
// The baseline that centres one line of the view's font in [top, bottom].
float CenteredBaseline(const BView* view, float top, float bottom);

// A one-pixel rectangle outline in a colour; the view's high colour is
// restored afterwards.
void StrokeFrame(BView* view, BRect rect, rgb_color color);
void FillArea(BView* view, BRect rect, rgb_color color);
// A one-pixel line in a colour, both ends included.
void DrawLine(BView* view, BPoint from, BPoint to, rgb_color color);
// A check mark fitted into the rectangle.
void DrawCheckMark(BView* view, BRect rect, rgb_color color);
// A small triangle pointing in a direction (0 up, 1 right, 2 down, 3 left)
// centred in the rectangle.
void DrawArrow(BView* view, BRect rect, int direction, rgb_color color);
// Text in a colour at a baseline point.
void DrawText(BView* view, const char* text, BPoint where, rgb_color color);

// Is the calling thread the one holding the looper's lock?
bool HoldsWindowLock(const BView* view);

} // namespace lumo

#endif
