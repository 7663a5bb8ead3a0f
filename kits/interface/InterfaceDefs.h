#ifndef LUMO_INTERFACE_DEFS_H
#define LUMO_INTERFACE_DEFS_H

#include <GraphicsDefs.h>
#include <InputDefs.h>
#include <Rect.h>
#include <WindowDefs.h>

// Resizing modes: for each edge of a view, which edge of its parent it
// keeps its distance to when the parent changes size.
enum {
	_VIEW_TOP_ = 1,
	_VIEW_LEFT_ = 2,
	_VIEW_BOTTOM_ = 3,
	_VIEW_RIGHT_ = 4,
	_VIEW_CENTER_ = 5,
};
inline constexpr uint32 _rule_(uint32 r1, uint32 r2, uint32 r3, uint32 r4)
{
	return (r1 << 12) | (r2 << 8) | (r3 << 4) | r4;
}
#define B_FOLLOW_NONE 0
#define B_FOLLOW_ALL_SIDES _rule_(_VIEW_TOP_, _VIEW_LEFT_, _VIEW_BOTTOM_, _VIEW_RIGHT_)
#define B_FOLLOW_ALL B_FOLLOW_ALL_SIDES
#define B_FOLLOW_LEFT _rule_(0, _VIEW_LEFT_, 0, _VIEW_LEFT_)
#define B_FOLLOW_RIGHT _rule_(0, _VIEW_RIGHT_, 0, _VIEW_RIGHT_)
#define B_FOLLOW_LEFT_RIGHT _rule_(0, _VIEW_LEFT_, 0, _VIEW_RIGHT_)
#define B_FOLLOW_H_CENTER _rule_(0, _VIEW_CENTER_, 0, _VIEW_CENTER_)
#define B_FOLLOW_TOP _rule_(_VIEW_TOP_, 0, _VIEW_TOP_, 0)
#define B_FOLLOW_BOTTOM _rule_(_VIEW_BOTTOM_, 0, _VIEW_BOTTOM_, 0)
#define B_FOLLOW_TOP_BOTTOM _rule_(_VIEW_TOP_, 0, _VIEW_BOTTOM_, 0)
#define B_FOLLOW_V_CENTER _rule_(_VIEW_CENTER_, 0, _VIEW_CENTER_, 0)

// View flags.
enum {
	B_FULL_UPDATE_ON_RESIZE = 0x80000000U,
	B_WILL_DRAW = 0x20000000U,
	B_PULSE_NEEDED = 0x10000000U,
	B_NAVIGABLE_JUMP = 0x08000000U,
	B_FRAME_EVENTS = 0x04000000U,
	B_NAVIGABLE = 0x02000000U,
	B_SUBPIXEL_PRECISE = 0x01000000U,
	B_DRAW_ON_CHILDREN = 0x00800000U,
};

enum orientation { B_HORIZONTAL, B_VERTICAL };

enum border_style { B_PLAIN_BORDER, B_FANCY_BORDER, B_NO_BORDER };

enum alignment { B_ALIGN_LEFT, B_ALIGN_RIGHT, B_ALIGN_CENTER };

enum {
	B_CONTROL_OFF = 0,
	B_CONTROL_ON = 1,
};

// Scroll bar thickness.
#define B_V_SCROLL_BAR_WIDTH 14.0f
#define B_H_SCROLL_BAR_HEIGHT 14.0f

// The colours the controls are drawn with.
constexpr rgb_color kPanelBackground = {216, 216, 216, 255};
rgb_color ui_color_panel_background();

void beep();

#endif
