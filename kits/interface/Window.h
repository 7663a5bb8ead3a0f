#ifndef LUMO_WINDOW_H
#define LUMO_WINDOW_H

// A window on the screen: a looper with its own thread that holds a tree
// of views, draws them into its own buffer and takes the input the display
// server sends it.
//
// Life: the window is made hidden; the first Show() starts its thread
// (Run). A window the system gives no thread stays hidden (IsHidden())
// until a later Show() gets one. Quit() closes it, and the window deletes itself with its views.
// It registers with be_app while it exists.
//
// Frames are the content area in screen coordinates; Bounds() is the same
// area in the window's coordinates, starting at (0, 0). As everywhere,
// edges are included: ResizeTo(639, 479) gives 640 x 480 pixels.
//
// Input: keys go to the focus view (CurrentFocus), Ctrl-letter keys first to
// the shortcuts (see HandleShortcut), mouse messages to the view under the
// pointer (or, while a button is held, to the view that took the press),
// files dropped on the window to the view under the drop point as
// B_SIMPLE_DATA with "refs". The close control sends B_QUIT_REQUESTED.
//
// The threading rules of the kits are written in kits/THREADS.md.

#include <memory>

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Point.h>
#include <Rect.h>

class BButton;
class BMenuBar;
class BMessage;
class BView;

namespace lumo {
struct WindowState;
}

class BWindow : public BLooper {
public:
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
		uint32 workspaces = B_CURRENT_WORKSPACE);
	BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
		uint32 workspaces = B_CURRENT_WORKSPACE);
	virtual ~BWindow();

	// Hides the window, ends its thread and deletes it. From another thread
	// the caller must hold the window's lock; the call returns once the
	// window is gone.
	virtual void Quit();
	virtual bool QuitRequested();
	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	virtual void MessageReceived(BMessage* message);
	// After the window's size changed (by ResizeTo/ResizeBy or by the user),
	// once its views followed their resizing modes. Arrives as a message.
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void FrameMoved(BPoint newPosition);
	virtual void WindowActivated(bool active);
	virtual void Zoom();

	// Showing. Show and Hide nest: a window shown twice needs two Hide calls.
	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;
	void Activate(bool active = true);
	bool IsActive() const;

	// Geometry.
	BRect Frame() const;
	BRect Bounds() const;
	void MoveTo(BPoint where);
	void MoveTo(float x, float y);
	void MoveBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void ResizeBy(float dx, float dy);
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;
	void ConvertToScreen(BPoint* point) const;
	BPoint ConvertToScreen(BPoint point) const;
	void ConvertToScreen(BRect* rect) const;
	BRect ConvertToScreen(BRect rect) const;
	void ConvertFromScreen(BPoint* point) const;
	BPoint ConvertFromScreen(BPoint point) const;
	void ConvertFromScreen(BRect* rect) const;
	BRect ConvertFromScreen(BRect rect) const;

	// Appearance.
	void SetTitle(const char* title);
	const char* Title() const;
	status_t SetLook(window_look look);
	window_look Look() const;
	status_t SetFeel(window_feel feel);
	window_feel Feel() const;
	status_t SetType(window_type type);
	window_type Type() const;
	status_t SetFlags(uint32 flags);
	uint32 Flags() const;
	void SetWorkspaces(uint32 workspaces);
	uint32 Workspaces() const;

	// Pulses: every `rate` microseconds each view with B_PULSE_NEEDED gets
	// Pulse(). Setting a rate, even the current one, starts a new interval
	// from now; a rate of 0 or below stops pulsing. The default is 500000.
	void SetPulseRate(bigtime_t rate);
	bigtime_t PulseRate() const;

	// The views. The window's own top view fills its bounds and follows all
	// sides; these calls act on its children.
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	// Searches every view of the window by name.
	BView* FindView(const char* name) const;
	// The view under a point in window coordinates (the deepest visible one).
	BView* FindView(BPoint point) const;
	BView* CurrentFocus() const;

	// Draws every view that has an invalid area now, without waiting for
	// the current message to finish.
	void UpdateIfNeeded();
	// Sends what was drawn to the screen; Sync also waits until it is there.
	void Flush() const;
	void Sync() const;

	// Enter goes to the default button's KeyDown when there is one.
	void SetDefaultButton(BButton* button);
	BButton* DefaultButton() const;

	// Ctrl-letter shortcuts. A key typed with B_COMMAND_KEY (Ctrl) is
	// offered to HandleShortcut before the focus view sees it.
	// AddShortcut: `key` is a letter (either case) or another character;
	// the window owns `message` and posts a copy to `target` (the window
	// when null) each time. A shortcut with the same key and modifiers is
	// replaced.
	void AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target = nullptr);
	void RemoveShortcut(uint32 key, uint32 modifiers);
	bool HasShortcut(uint32 key, uint32 modifiers) const;
	// The menu bar whose items' shortcuts this window's Ctrl keys reach;
	// BMenuBar sets itself when it is added to a window and its owner may
	// change it.
	void SetKeyMenuBar(BMenuBar* bar);
	BMenuBar* KeyMenuBar() const;
	// Resolves a Ctrl-letter key: first the shortcuts added with AddShortcut,
	// then the key menu bar (BMenuBar::InvokeShortcut). `key` is lower case;
	// `modifiers` are those of the key. Returns true when the key was used;
	// otherwise it goes on to the focus view.
	virtual bool HandleShortcut(uint32 key, uint32 modifiers);

	// Keyboard navigation: moves the focus to the next (previous) view
	// with B_NAVIGABLE. BView::KeyDown calls it for Tab.
	virtual void NavigateFocus(bool forward);

	// Kit-internal.
	bool NeedsUpdate() const;

protected:
	// BLooper hooks: drawing after each message, pulses.
	virtual void DispatchFinished();
	virtual bigtime_t NextWakeupTime();
	virtual void WakeUp();

private:
	friend class BView;
	friend struct lumo::WindowState;

	BWindow(const BWindow&) = delete;
	BWindow& operator=(const BWindow&) = delete;

	void _Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
		uint32 workspaces);
	void _KeyDown(BMessage* message);
	void _Mouse(BMessage* message);
	void _ApplySize(float width, float height);
	void _SetFocus(BView* view, bool focus);

	lumo::WindowState* fState;
};

#endif
