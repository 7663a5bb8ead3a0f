#ifndef LUMO_BENCH_PICTURE_VIEW_H
#define LUMO_BENCH_PICTURE_VIEW_H

// A view that draws one picture at its top left, as the viewer's own view
// does, for the window benchmarks.

#include <Bitmap.h>
#include <View.h>

class BenchPictureView : public BView {
public:
	BenchPictureView(BRect frame, const BBitmap* picture)
	    : BView(frame, "picture", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), fPicture(picture)
	{
		SetViewColor(B_TRANSPARENT_COLOR);
	}
	void Draw(BRect) override { DrawBitmap(fPicture, BPoint(0, 0)); }

private:
	const BBitmap* fPicture;
};

#endif
