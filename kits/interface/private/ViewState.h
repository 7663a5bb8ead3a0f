#ifndef LUMO_VIEW_STATE_H
#define LUMO_VIEW_STATE_H

// Kit-internal: what a BView holds.

#include <memory>
#include <vector>

#include <HeadlessServer.h>
#include <Region.h>
#include <View.h>

class BBitmap;

namespace lumo {

class ViewHost;

struct ViewBitmap {
	std::shared_ptr<BBitmap> bitmap;
	BRect source;
	BRect destination;
	uint32 follow = 0;
	uint32 options = 0;
};

struct ViewState {
	explicit ViewState(BView* view);
	~ViewState();

	static ViewState* Of(const BView* view) { return view->fState; }

	BView* self;
	BRect frame;
	BPoint scroll;
	uint32 resizingMode;
	uint32 flags;
	BView* parent = nullptr;
	std::vector<BView*> children;
	ViewHost* host = nullptr;
	int32 hideLevel = 0;

	rgb_color viewColor = {255, 255, 255, 255};
	rgb_color highColor = {0, 0, 0, 255};
	rgb_color lowColor = {255, 255, 255, 255};
	drawing_mode drawingMode = B_OP_COPY;
	float penSize = 1;
	BPoint pen;
	BFont font;
	ViewBitmap viewBitmap;
	BScrollBar* scrollBars[2] = {nullptr, nullptr};

	std::vector<DrawOp> ops;
	// While Draw runs from an update, the part being redrawn.
	const Region* updateClip = nullptr;

	// Where the view's coordinate origin lies in host coordinates: a view
	// point p is at p + HostOffset() in the host.
	BPoint HostOffset() const;
	// The part of the host the view covers, cut by its parents.
	IntRect VisibleInHost() const;
	// Where drawing may go now, in host coordinates: the visible part
	// without the children, within the update being drawn.
	Region DrawingClip() const;
	// The pixels the view's own drawing covers in `visible`: without its
	// shown, opaque children.
	Region WithoutChildren(const Region& visible) const;
	bool IsShownInHost() const;

	void Record(DrawOp::Kind kind, BRect source, BRect destination, rgb_color color,
		const char* text = nullptr);
	void Attach(ViewHost* newHost);
	void Detach();
	void ParentResized(float dx, float dy);
	void InvalidateVisible();
};

}

#endif
