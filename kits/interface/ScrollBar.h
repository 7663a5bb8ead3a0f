#ifndef LUMO_SCROLL_BAR_H
#define LUMO_SCROLL_BAR_H

// A scroll bar bound to a target view: its value is the target's scroll
// offset on the bar's axis, and each follows the other. The value always
// lies within the range. Arrows move a small step, a click in the trough a
// large step, and the thumb drags; the thumb's length is the proportion of
// the whole that the target shows (a full thumb above 1 or when not finite).

#include <View.h>

class BScrollBar : public BView {
public:
	BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
		orientation direction);
	virtual ~BScrollBar();

	// The bar registers itself with the target, which then reports its
	// scrolling to the bar (BView::ScrollBar gives it back).
	void SetTarget(BView* target);
	void SetTarget(const char* targetName);
	BView* Target() const;

	void SetValue(float value);
	float Value() const;

	void SetProportion(float proportion);
	float Proportion() const;

	// Moves the value into the new range.
	void SetRange(float min, float max);
	void GetRange(float* min, float* max) const;

	void SetSteps(float smallStep, float largeStep);
	void GetSteps(float* smallStep, float* largeStep) const;

	orientation Orientation() const;

	// Called after each change of the value; the default scrolls the target.
	virtual void ValueChanged(float newValue);

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void AttachedToWindow() override;
	void DetachedFromWindow() override;

	// The target tells its bar that it scrolled (called by BView::ScrollTo).
	void TargetScrolled(float offset);
	// The target is going away.
	void TargetGone(BView* target);

	// Kit-internal geometry, in the bar's coordinates: the two arrow buttons,
	// the trough between them, and the thumb in it.
	BRect DecrementArrowFrame() const;
	BRect IncrementArrowFrame() const;
	BRect TroughFrame() const;
	BRect ThumbFrame() const;

private:
	float ThumbLength() const;
	float ValueForThumbStart(float position) const;

	BView* fTarget = nullptr;
	float fMin;
	float fMax;
	float fValue = 0;
	float fProportion = 0;
	float fSmallStep = 1;
	float fLargeStep = 10;
	orientation fOrientation;
	bool fSyncing = false;
	int32 fTracking = 0; // 0 none, 1 thumb
	float fGrabOffset = 0;
};

#endif
