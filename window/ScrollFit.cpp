#include "ScrollFit.h"

namespace {

ScrollFit::Bar FitBar(float visible, float image, float windowExtent)
{
	ScrollFit::Bar bar;
	// An image one pixel across has no extent; it fits whatever the view,
	// so its thumb is full rather than of infinite proportion.
	bar.proportion = image > 0 ? visible / image : 1.0f;
	bar.rangeMax = image - visible;
	if (bar.rangeMax < 0)
		bar.rangeMax = 0;
	// Steps follow the window, not the visible part of the image.
	bar.smallStep = windowExtent * 0.125f;
	bar.largeStep = windowExtent * 0.5f;
	return bar;
}

} // namespace

ScrollFit::ScrollFit(float windowWidth, float windowHeight, float menuHeight, float statusHeight,
                     float imageWidth, float imageHeight)
{
	float visibleWidth = windowWidth - kBarThickness;
	float visibleHeight = windowHeight - kBarThickness - menuHeight - statusHeight;
	horizontal = FitBar(visibleWidth, imageWidth, windowWidth);
	vertical = FitBar(visibleHeight, imageHeight, windowHeight);
}
