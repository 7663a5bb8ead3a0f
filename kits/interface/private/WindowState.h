#ifndef LUMO_WINDOW_STATE_H
#define LUMO_WINDOW_STATE_H

// Kit-internal: what a BWindow holds, and the window as a view host.

#include <memory>
#include <string>
#include <vector>

#include <Window.h>

#include "ViewHost.h"
#include "WindowClient.h"

class BMessage;

namespace lumo {

struct WindowState : public ViewHost, public WindowClient {
	explicit WindowState(BWindow* window);
	~WindowState() override;

	static WindowState* Of(BWindow* window) { return window->fState; }
	static BWindow* WindowOf(WindowClient* client)
	{
		return client != nullptr ? static_cast<WindowState*>(client)->window : nullptr;
	}

	// WindowClient
	bool DeliverMessage(BMessage* message) override;

	// ViewHost
	BWindow* Window() override { return window; }
	PixelBuffer Pixels() override;
	void Touched(const IntRect& rect) override;
	void Invalidate(const IntRect& rect) override;
	bool RecordsDrawing() const override;
	void ViewDetached(BView* view) override;
	void Flush() override;
	void Sync() override;
	BPoint ScreenOrigin() override { return frame.LeftTop(); }
	void GetMouse(BPoint* where, uint32* buttons) override;

	void SetTop(BView* top) { fTop = top; }
	IntRect BoundsRect() const { return {0, 0, width - 1, height - 1}; }
	// Draws what is invalid, then hands what changed to the server.
	void Update();
	void Present();
	// Gives the buffer the size of the bounds, keeping what it can.
	void SizeBuffer();
	// Hands the server's memory back without presenting.
	void LetGo();
	void RequestUpdate();
	bool InWindowThread() const;
	bool HasPulseViews(BView* view) const;
	void Pulse(BView* view);
	void DrawTree(BView* view, const Region& damage);

	BWindow* window;
	DisplayServer* server = nullptr;
	int32 id = -1;

	BRect frame;
	std::string title;
	window_look look = B_TITLED_WINDOW_LOOK;
	window_feel feel = B_NORMAL_WINDOW_FEEL;
	window_type type = B_UNTYPED_WINDOW;
	uint32 flags = 0;
	uint32 workspaces = B_CURRENT_WORKSPACE;
	float minWidth = 0;
	float maxWidth = 32768;
	float minHeight = 0;
	float maxHeight = 32768;

	int32 showLevel = 1;
	bool running = false;
	bool active = false;

	bigtime_t pulseRate = 500000;
	bigtime_t nextPulse = 0;

	// The window's own pixels, where the server has no memory to draw in
	// (held, from the first drawing to the next present).
	std::vector<uint8> buffer;
	PixelBuffer held;
	bool holding = false;
	int32 width = 0;
	int32 height = 0;
	std::vector<IntRect> invalid;
	Region touched;
	bool updateRequested = false;
	bool updating = false;

	BView* focus = nullptr;
	BView* mouseView = nullptr;
	BView* captureView = nullptr;
	bool captureInside = false;
	BButton* defaultButton = nullptr;
	BMenuBar* keyMenuBar = nullptr;

	struct Shortcut {
		uint32 key;
		uint32 modifiers;
		std::unique_ptr<BMessage> message;
		BHandler* target;
	};
	std::vector<Shortcut> shortcuts;
};

}

#endif
