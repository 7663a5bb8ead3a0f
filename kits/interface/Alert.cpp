/*
 * Shows a modal alert with up to three buttons and reports the index of the one pressed, either by
 * blocking the caller or through an invoker. The constructor makes the buttons, then Layout()
 * measures the text, sizes the window around it and places it. A click, or a shortcut key caught
 * by the background view, sends the button's message to the window, where Pressed() records the
 * answer and quits. The answer is kept in a shared State, because the window may be deleted while
 * Go() still needs the result.
 */
#include <Alert.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include <Button.h>
#include <Font.h>
#include <Invoker.h>
#include <Looper.h>
#include <Message.h>
#include <OS.h>
#include <Screen.h>
#include <TextView.h>

#include "ControlLook.h"

namespace {

const uint32 kMsgButton = 'alBt';
const float kMargin = 12;
const float kIconSize = 32;
const float kButtonGap = 8;
const float kTextWidth = 280;
const float kMinTextWidth = 160;

// The alert's background: its panel colour, its icon, and the keys that
// press a button.
class AlertView : public BView {
public:
	AlertView(BRect frame, BAlert* alert)
		: BView(frame, "_alert_background_", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_NAVIGABLE),
		  fAlert(alert)
	{
		SetViewColor(lumo::kPanelColor);
		SetLowColor(lumo::kPanelColor);
	}

	void Draw(BRect) override
	{
		BRect icon(kMargin, kMargin, kMargin + kIconSize - 1, kMargin + kIconSize - 1);
		switch (fAlert->Type()) {
			case B_INFO_ALERT:
				DrawBadge(icon, make_color(50, 100, 210), "i");
				break;
			case B_IDEA_ALERT: {
				SetHighColor(make_color(245, 200, 40));
				// The outline drawn last repeats this rectangle, so the two must change together.
				FillEllipse(icon.InsetByCopy(4, 2).OffsetByCopy(0, -2));
				SetHighColor(make_color(120, 120, 120));
				FillRect(BRect(icon.left + 11, icon.bottom - 7, icon.right - 11, icon.bottom - 1));
				SetHighColor(lumo::kTextColor);
				StrokeEllipse(icon.InsetByCopy(4, 2).OffsetByCopy(0, -2));
				break;
			}
			case B_WARNING_ALERT: {
				SetHighColor(make_color(245, 190, 30));
				BPoint top((icon.left + icon.right) / 2, icon.top);
				FillTriangle(top, icon.LeftBottom(), icon.RightBottom());
				SetHighColor(lumo::kTextColor);
				StrokeTriangle(top, icon.LeftBottom(), icon.RightBottom());
				DrawMark(icon.OffsetByCopy(0, 3), "!", lumo::kTextColor);
				break;
			}
			case B_STOP_ALERT: {
				// Cutting 9 off each corner of a square 31 wide leaves straight sides of 13 and
				// slanted ones of about 12.7, close to a regular octagon.
				float c = 9;
				BPoint points[8] = {
					BPoint(icon.left + c, icon.top), BPoint(icon.right - c, icon.top),
					BPoint(icon.right, icon.top + c), BPoint(icon.right, icon.bottom - c),
					BPoint(icon.right - c, icon.bottom), BPoint(icon.left + c, icon.bottom),
					BPoint(icon.left, icon.bottom - c), BPoint(icon.left, icon.top + c)};
				SetHighColor(make_color(210, 40, 40));
				FillPolygon(points, 8);
				SetHighColor(make_color(255, 255, 255));
				FillRect(BRect(icon.left + 7, icon.top + 14, icon.right - 7, icon.top + 17));
				break;
			}
			case B_EMPTY_ALERT:
			default:
				break;
		}
		SetHighColor(lumo::kTextColor);
	}

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		if (numBytes == 1) {
			for (int32 i = 0; i < fAlert->CountButtons(); i++) {
				// A shortcut of 0 means none. Case is ignored, so 'd' presses a button whose
				// shortcut is 'D'; of two buttons with the same key the first wins.
				char key = fAlert->Shortcut(i);
				if (key != 0 && std::tolower(key) == std::tolower(bytes[0])) {
					fAlert->ButtonAt(i)->Invoke();
					return;
				}
			}
		}
		BView::KeyDown(bytes, numBytes);
	}

private:
	void DrawBadge(BRect icon, rgb_color color, const char* mark)
	{
		SetHighColor(color);
		FillEllipse(icon);
		DrawMark(icon, mark, make_color(255, 255, 255));
	}

	void DrawMark(BRect icon, const char* mark, rgb_color color)
	{
		// The font and drawing mode belong to the view, not to this call, so both are put back at
		// the end.
		BFont font(*be_bold_font);
		font.SetSize(20);
		SetFont(&font);
		float width = StringWidth(mark);
		font_height height;
		GetFontHeight(&height);
		SetHighColor(color);
		SetDrawingMode(B_OP_OVER);
		// Half of ascent minus descent moves the baseline below the middle, which centres the
		// text: with an icon from 12 to 43, ascent 18 and descent 5, the baseline is floor(34.5) =
		// 34.
		DrawString(mark, BPoint(std::floor((icon.left + icon.right + 1 - width) / 2),
							 std::floor((icon.top + icon.bottom + 1 + height.ascent - height.descent) / 2)));
		SetDrawingMode(B_OP_COPY);
		SetFont(be_plain_font);
	}

	BAlert* fAlert;
};

} // namespace

// The lock guards the fields below it, and the result is final once done is true. The invoker is
// owned here until Pressed() or the destructor takes it out.
struct BAlert::State {
	std::mutex lock;
	std::condition_variable answered;
	bool done = false;
	int32 result = -1;
	BInvoker* invoker = nullptr;
};

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
	const char* button2, button_width width, alert_type type)
	: BWindow(BRect(100, 100, 400, 200), title != nullptr ? title : "", B_MODAL_WINDOW_LOOK,
		  B_MODAL_APP_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_CLOSABLE),
	  fState(std::make_shared<State>()), fType(type)
{
	const char* labels[3] = {button0, button1, button2};
	for (const char* label : labels) {
		// The first null label ends the row, so the indices have no gaps.
		if (label == nullptr)
			break;
		BMessage* message = new BMessage(kMsgButton);
		message->AddInt32("which", fButtonCount);
		fButtons[fButtonCount] = new BButton(BRect(0, 0, 10, 10), label, label, message,
			B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
		fButtonCount++;
	}
	Layout(text != nullptr ? text : "", width);
}

BAlert::~BAlert()
{
	std::unique_ptr<BInvoker> invoker;
	{
		std::lock_guard<std::mutex> lock(fState->lock);
		invoker.reset(fState->invoker);
		fState->invoker = nullptr;
		// A window that goes without a press must still release a waiting Go(), which then gets
		// -1. After a press the recorded index stays.
		if (!fState->done) {
			fState->done = true;
			fState->result = -1;
		}
	}
	fState->answered.notify_all();
}

void BAlert::Layout(const char* text, button_width widthMode)
{
	BRect bounds = Bounds();
	fBackground = new AlertView(bounds, this);
	AddChild(fBackground);

	// With an icon the text starts at 12 + 32 + 12 = 56, otherwise at the margin of 12.
	float textLeft = fType == B_EMPTY_ALERT ? kMargin : kMargin * 2 + kIconSize;

	// The text's own width, wrapped at kTextWidth.
	float longest = 0;
	{
		std::string all = text;
		size_t start = 0;
		// The start may equal the size, for an empty text or one ending in a newline; that
		// measures an empty line, and the next step ends the loop.
		while (start <= all.size()) {
			size_t end = all.find('\n', start);
			if (end == std::string::npos)
				end = all.size();
			longest = std::max(longest, be_plain_font->StringWidth(all.substr(start, end - start).c_str()));
			start = end + 1;
		}
	}
	// The 2 is slack against wrapping a line that just fits: a longest line of 200.3 gives 203.
	float textWidth = std::clamp(std::ceil(longest) + 2, kMinTextWidth, kTextWidth);

	// Buttons: as usual at least 75 wide, or all as the widest, or each as
	// its label.
	float widths[3] = {};
	float widest = 0;
	for (int32 i = 0; i < fButtonCount; i++) {
		float label = std::ceil(be_plain_font->StringWidth(fButtons[i]->Label())) + 20;
		// Labels measuring 40 and 90 give widths of 60 and 110 from the label, 75 and 110 as
		// usual, and 110 for both in the two modes below.
		widths[i] = widthMode == B_WIDTH_FROM_LABEL ? label : std::max(75.0f, label);
		widest = std::max(widest, widths[i]);
	}
	if (widthMode == B_WIDTH_FROM_WIDEST || widthMode == B_WIDTH_FIXED) {
		for (int32 i = 0; i < fButtonCount; i++)
			widths[i] = widest;
	}
	float buttonsWidth = 0;
	for (int32 i = 0; i < fButtonCount; i++)
		buttonsWidth += widths[i] + (i > 0 ? kButtonGap : 0);

	font_height metrics;
	be_plain_font->GetHeight(&metrics);
	float lineHeight = std::ceil(metrics.ascent + metrics.descent + metrics.leading);
	float buttonHeight = lineHeight + 8;

	// The wider of text and button row decides, and the text view takes up the slack. Three
	// buttons of 110 need 330 + 16 + 24 = 370, so beside an icon the text gets 370 - 56 - 12 =
	// 302, more than kTextWidth.
	float windowWidth = std::max(textLeft + textWidth + kMargin, buttonsWidth + 2 * kMargin);
	textWidth = windowWidth - textLeft - kMargin;

	fTextView = new BTextView(BRect(textLeft, kMargin, textLeft + textWidth, kMargin + lineHeight),
		"_tv_", BRect(0, 0, textWidth, lineHeight), B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
	fTextView->SetViewColor(lumo::kPanelColor);
	fTextView->SetLowColor(lumo::kPanelColor);
	fTextView->MakeEditable(false);
	fTextView->MakeSelectable(false);
	fTextView->SetText(text);
	// Lines can be counted only after wrapping at the final width, so the view starts one line
	// high and is resized here.
	float textHeight = fTextView->CountLines() * fTextView->LineHeight() - 1;
	fTextView->ResizeTo(textWidth, textHeight);
	fTextView->SetTextRect(BRect(0, 0, textWidth, textHeight));
	fBackground->AddChild(fTextView);

	float contentBottom = std::max(kMargin + textHeight, fType == B_EMPTY_ALERT ? 0 : kMargin + kIconSize - 1);
	float buttonsTop = contentBottom + kMargin;
	float windowHeight = buttonsTop + buttonHeight + kMargin;

	// The window gets its size before the buttons are added: they follow its right and bottom
	// edges, so a later resize would shift them.
	ResizeTo(windowWidth, windowHeight);
	float x = windowWidth - kMargin - buttonsWidth;
	for (int32 i = 0; i < fButtonCount; i++) {
		fButtons[i]->MoveTo(x, buttonsTop);
		fButtons[i]->ResizeTo(widths[i], buttonHeight);
		fBackground->AddChild(fButtons[i]);
		x += widths[i] + kButtonGap;
	}
	if (fButtonCount > 0)
		fButtons[fButtonCount - 1]->MakeDefault(true);
	// The background takes the keys, for the buttons' shortcuts.
	fBackground->MakeFocus(true);

	BRect screen = BScreen(this).Frame();
	if (!screen.IsValid())
		screen = BRect(0, 0, 1919, 1079);
	// Over the window that asks (made in its thread), where the user is
	// looking, else in the middle of the screen; on the screen either way.
	BRect over = screen;
	BWindow* opener = dynamic_cast<BWindow*>(BLooper::LooperForThread(find_thread(nullptr)));
	if (opener != nullptr && opener != this && !opener->IsHidden())
		over = opener->Frame() & screen;
	// An opener wholly off the screen leaves an invalid intersection.
	if (!over.IsValid())
		over = screen;
	float left = std::floor(over.left + (over.Width() - windowWidth) / 2);
	float top = std::floor(over.top + (over.Height() - windowHeight) / 2);
	// The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
	// A window larger than the screen then starts at the screen's left or top edge.
	left = std::clamp(left, screen.left, std::max(screen.left, screen.right - windowWidth));
	top = std::clamp(top, screen.top, std::max(screen.top, screen.bottom - windowHeight));
	MoveTo(left, top);
}

int32 BAlert::Go()
{
	// Held locally because the window may be deleted once it is answered; after Show() no member
	// is touched.
	std::shared_ptr<State> state = fState;
	BLooper* caller = BLooper::LooperForThread(find_thread(nullptr));
	// The alert's own thread would be waiting for a press that only it can handle.
	if (caller == this)
		return -1;
	BWindow* callerWindow = dynamic_cast<BWindow*>(caller);
	// A looper that asks is stopped in its handler until the answer comes:
	// let go of its lock meanwhile, so that other threads can still reach
	// it, and keep a window drawing what they invalidate.
	int32 locks = 0;
	if (caller != nullptr && caller->LockingThread() == find_thread(nullptr)) {
		// The lock is recursive, so it is free only after as many unlocks as locks; the same
		// number is taken again before returning.
		locks = caller->CountLocks();
		for (int32 i = 0; i < locks; i++)
			caller->Unlock();
	}
	Show();
	{
		std::unique_lock<std::mutex> lock(state->lock);
		while (!state->done) {
			if (callerWindow == nullptr) {
				state->answered.wait(lock);
				continue;
			}
			// A press ends this wait at once; otherwise the caller's window gets a chance to
			// redraw about every 40 ms.
			state->answered.wait_for(lock, std::chrono::milliseconds(40));
			if (state->done)
				break;
			// Released before the window's lock is taken, so that Pressed() can record an answer
			// while this thread waits or draws.
			lock.unlock();
			if (callerWindow->Lock()) {
				callerWindow->UpdateIfNeeded();
				callerWindow->Unlock();
			}
			lock.lock();
		}
	}
	for (int32 i = 0; i < locks; i++)
		caller->Lock();
	return state->result;
}

status_t BAlert::Go(BInvoker* invoker)
{
	{
		std::lock_guard<std::mutex> lock(fState->lock);
		// Stored before Show(), since a press may come as soon as the window is up.
		fState->invoker = invoker;
	}
	Show();
	return B_OK;
}

BButton* BAlert::ButtonAt(int32 index) const
{
	if (index < 0 || index >= fButtonCount)
		return nullptr;
	return fButtons[index];
}

int32 BAlert::CountButtons() const
{
	return fButtonCount;
}

BTextView* BAlert::TextView() const
{
	return fTextView;
}

alert_type BAlert::Type() const
{
	return fType;
}

void BAlert::SetShortcut(int32 index, char key)
{
	if (index >= 0 && index < fButtonCount)
		fShortcuts[index] = key;
}

char BAlert::Shortcut(int32 index) const
{
	if (index < 0 || index >= fButtonCount)
		return 0;
	return fShortcuts[index];
}

void BAlert::Pressed(int32 index)
{
	BInvoker* invoker;
	{
		std::lock_guard<std::mutex> lock(fState->lock);
		// The first answer stands, and the invoker runs at most once.
		if (fState->done)
			return;
		fState->done = true;
		fState->result = index;
		invoker = fState->invoker;
		// Cleared so that the destructor does not delete the invoker a second time.
		fState->invoker = nullptr;
	}
	fState->answered.notify_all();
	if (invoker != nullptr) {
		// The index is added to a copy, leaving the invoker's own message unchanged; an invoker
		// without a message sends an empty one plus the index.
		BMessage message(invoker->Message() != nullptr ? *invoker->Message() : BMessage());
		message.AddInt32("which", index);
		invoker->Invoke(&message);
		delete invoker;
	}
	// This comes last because Quit(), called in the window's own thread, deletes the window and
	// does not return.
	Quit();
}

void BAlert::MessageReceived(BMessage* message)
{
	if (message->what == kMsgButton) {
		int32 which = -1;
		message->FindInt32("which", &which);
		Pressed(which);
		return;
	}
	BWindow::MessageReceived(message);
}

bool BAlert::QuitRequested()
{
	// Closed without a button (the application quits): Go() returns -1.
	return true;
}
