#include "BTSImagingView.h"

void BTSImagingView::SaveImage(BMessage*)
{
}
