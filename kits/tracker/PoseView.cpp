/*
 * Shows a list of entries as fixed-height rows and turns mouse and key input into selection
 * changes. SetEntries replaces the list, and MouseDown and KeyDown feed row indexes to Select,
 * which updates the flags inside the entries, scrolls the row into view, redraws and posts a
 * message to the window. The message carries no selection, so a receiver asks Selection for it.
 * Because each row is kRowHeight tall, hit testing, drawing and scrolling all convert between a
 * row index and a y coordinate by simple arithmetic.
 */
#include "PoseView.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <ScrollBar.h>
#include <Window.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

const float kNameLeft = 24;
const float kSizeRight = 370;
const float kDateLeft = 386;

const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kSelected = {170, 196, 236, 255};
const rgb_color kFolder = {232, 192, 96, 255};
const rgb_color kOutline = {120, 120, 120, 255};

// Units step by 1024 and larger sizes keep one decimal: 1023 gives "1023 bytes" and 1536 gives
// "1.5 KB". Folders show a dash whatever their size field holds.
std::string size_text(const PoseEntry& entry)
{
	if (entry.directory)
		return "-";
	char text[32];
	double size = static_cast<double>(entry.size);
	if (entry.size < 1024)
		snprintf(text, sizeof(text), "%lld bytes", static_cast<long long>(entry.size));
	else if (size < 1024.0 * 1024)
		snprintf(text, sizeof(text), "%.1f KB", size / 1024);
	else if (size < 1024.0 * 1024 * 1024)
		snprintf(text, sizeof(text), "%.1f MB", size / (1024 * 1024));
	else
		snprintf(text, sizeof(text), "%.1f GB", size / (1024 * 1024 * 1024));
	return text;
}

std::string date_text(time_t when)
{
	struct tm local;
	// localtime_r fails when the year cannot be represented; the date column then stays blank.
	if (localtime_r(&when, &local) == nullptr)
		return "";
	char text[32];
	strftime(text, sizeof(text), "%Y-%m-%d %H:%M", &local);
	return text;
}

}  // namespace

PoseView::PoseView(BRect frame, uint32 selectionCode, uint32 openCode)
	: BView(frame, "PoseView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE),
	  fSelectionCode(selectionCode),
	  fOpenCode(openCode)
{
	SetViewColor(kWhite);
	SetLowColor(kWhite);
}

void PoseView::AttachedToWindow()
{
	BView::AttachedToWindow();
	_UpdateScrollBars();
}

void PoseView::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
	Invalidate();
}

void PoseView::SetEntries(std::vector<PoseEntry> entries)
{
	fEntries = std::move(entries);
	// Both fields are row indexes into the old list, so they must not survive the swap. Selected
	// flags that arrive with the new entries are kept, and no selection message is posted.
	fAnchor = -1;
	fLastClicked = -1;
	ScrollTo(0, 0);
	_UpdateScrollBars();
	Invalidate();
}

std::vector<int32> PoseView::Selection() const
{
	std::vector<int32> selection;
	for (size_t i = 0; i < fEntries.size(); i++) {
		if (fEntries[i].selected)
			selection.push_back(static_cast<int32>(i));
	}
	return selection;
}

void PoseView::DeselectAll()
{
	bool changed = false;
	for (PoseEntry& entry : fEntries) {
		// The old flag has to be read before it is cleared, as it decides whether the window is
		// told at all.
		changed = changed || entry.selected;
		entry.selected = false;
	}
	fAnchor = -1;
	if (changed) {
		Invalidate();
		_Notify(fSelectionCode);
	}
}

// An index outside the list is ignored. Without multiple selection both flags are ignored and the
// row becomes the sole selection. The message goes out even if the same row was already selected.
void PoseView::Select(int32 index, bool extend, bool toggle)
{
	if (index < 0 || index >= static_cast<int32>(fEntries.size()))
		return;
	// The anchor stays put while a range is extended, so later ranges pivot on it: with anchor 2,
	// extending to 5 selects 2 to 5, and then extending to 0 selects 0 to 2. With no anchor yet,
	// the call falls through to the cases below.
	if (fMultiple && extend && fAnchor >= 0) {
		int32 from = std::min(fAnchor, index);
		int32 to = std::max(fAnchor, index);
		for (int32 i = 0; i < static_cast<int32>(fEntries.size()); i++)
			fEntries[i].selected = i >= from && i <= to;
	} else if (fMultiple && toggle) {
		fEntries[index].selected = !fEntries[index].selected;
		// The toggled row becomes the anchor even when the toggle has just deselected it.
		fAnchor = index;
	} else {
		for (PoseEntry& entry : fEntries)
			entry.selected = false;
		fEntries[index].selected = true;
		fAnchor = index;
	}
	_ScrollToShow(index);
	Invalidate();
	_Notify(fSelectionCode);
}

// Only y counts, so a click anywhere across a row hits it: y = 40 gives 40 / 18, rounded down to
// row 2. Points below the last row give -1.
int32 PoseView::IndexAt(BPoint where) const
{
	if (where.y < 0)
		return -1;
	int32 index = static_cast<int32>(std::floor(where.y / kRowHeight));
	return index < static_cast<int32>(fEntries.size()) ? index : -1;
}

BRect PoseView::RowFrame(int32 index) const
{
	float width = std::max(kContentWidth, Bounds().right);
	// BRect edges are inclusive, hence the -1: row 2 covers y 36 to 53 and row 3 starts at 54.
	return BRect(0, index * kRowHeight, width, (index + 1) * kRowHeight - 1);
}

void PoseView::Draw(BRect updateRect)
{
	BRect bounds = Bounds();
	SetHighColor(kWhite);
	FillRect(updateRect);
	if (fEntries.empty())
		return;
	// Only rows touching the update area are drawn: an area from y 40 to 100 covers rows 2 to 5.
	int32 first = std::max<int32>(0, static_cast<int32>(updateRect.top / kRowHeight));
	int32 last = std::min<int32>(static_cast<int32>(fEntries.size()) - 1,
		static_cast<int32>(updateRect.bottom / kRowHeight));
	for (int32 i = first; i <= last; i++) {
		const PoseEntry& entry = fEntries[i];
		BRect row = RowFrame(i);
		row.right = std::max(row.right, bounds.right);
		rgb_color background = entry.selected ? kSelected : kWhite;
		SetHighColor(background);
		FillRect(row);
		// Text is antialiased against the low color, so it has to match the row behind it. It goes
		// back to white after the loop.
		SetLowColor(background);

		BRect icon(6, row.top + 3, 19, row.bottom - 3);
		if (entry.directory) {
			SetHighColor(kFolder);
			FillRect(BRect(icon.left, icon.top + 2, icon.right, icon.bottom));
			FillRect(BRect(icon.left, icon.top, icon.left + 5, icon.top + 2));
			SetHighColor(kOutline);
			StrokeRect(BRect(icon.left, icon.top + 2, icon.right, icon.bottom));
		} else {
			SetHighColor(kWhite);
			FillRect(BRect(icon.left + 2, icon.top, icon.right - 2, icon.bottom));
			SetHighColor(kOutline);
			StrokeRect(BRect(icon.left + 2, icon.top, icon.right - 2, icon.bottom));
		}

		float baseline = row.bottom - 5;
		SetHighColor(kBlack);
		DrawString(entry.name.c_str(), BPoint(kNameLeft, baseline));
		std::string size = size_text(entry);
		DrawString(size.c_str(), BPoint(kSizeRight - StringWidth(size.c_str()), baseline));
		DrawString(date_text(entry.modified).c_str(), BPoint(kDateLeft, baseline));
	}
	SetLowColor(kWhite);
}

void PoseView::MouseDown(BPoint where)
{
	MakeFocus(true);
	int32 modifiers = 0;
	int32 clicks = 1;
	if (BMessage* message = Window()->CurrentMessage()) {
		message->FindInt32("modifiers", &modifiers);
		message->FindInt32("clicks", &clicks);
	}
	int32 index = IndexAt(where);
	if (index < 0) {
		DeselectAll();
		fLastClicked = -1;
		return;
	}
	// Two quick clicks open an entry only if both hit the same row. The second click returns
	// before Select, leaving the selection as the first click made it.
	if (clicks >= 2 && index == fLastClicked) {
		_Notify(fOpenCode, index);
		return;
	}
	fLastClicked = index;
	Select(index, (modifiers & B_SHIFT_KEY) != 0,
		(modifiers & (B_COMMAND_KEY | B_CONTROL_KEY)) != 0);
}

void PoseView::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes != 1) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	int32 count = static_cast<int32>(fEntries.size());
	std::vector<int32> selection = Selection();
	// Arrow keys start from the anchor, or from the first selected row if there is none. After a
	// range from 2 to 5 anchored at 2, Down therefore selects only row 3.
	int32 current = selection.empty() ? -1 : (fAnchor >= 0 ? fAnchor : selection.front());
	switch (bytes[0]) {
		case B_UP_ARROW:
			if (count > 0)
				Select(current <= 0 ? 0 : current - 1);
			break;
		case B_DOWN_ARROW:
			if (count > 0)
				Select(current < 0 ? 0 : std::min(current + 1, count - 1));
			break;
		case B_HOME:
			if (count > 0)
				Select(0);
			break;
		case B_END:
			if (count > 0)
				Select(count - 1);
			break;
		default:
			BView::KeyDown(bytes, numBytes);
			break;
	}
}

void PoseView::FrameResized(float, float)
{
	_UpdateScrollBars();
}

void PoseView::_UpdateScrollBars()
{
	BRect bounds = Bounds();
	float contentHeight = fEntries.size() * kRowHeight;
	if (BScrollBar* bar = ScrollBar(B_VERTICAL)) {
		// Height is one less than the number of pixel rows shown. For 100 rows and 300 visible
		// pixels the content is 1800 high, the range 0 to 1500 and the proportion 1/6.
		float visible = bounds.Height() + 1;
		bar->SetRange(0, std::max(0.0f, contentHeight - visible));
		bar->SetProportion(contentHeight > 0 ? visible / contentHeight : 1);
		// A page step leaves one row of the previous page in view, and is never smaller than a
		// row.
		bar->SetSteps(kRowHeight, std::max(kRowHeight, visible - kRowHeight));
	}
	if (BScrollBar* bar = ScrollBar(B_HORIZONTAL)) {
		float visible = bounds.Width() + 1;
		bar->SetRange(0, std::max(0.0f, kContentWidth - visible));
		bar->SetProportion(visible / kContentWidth);
		bar->SetSteps(10, std::max(10.0f, visible - 20));
	}
}

// Scrolls no further than needed and keeps the horizontal position. With a bounds height of 299,
// row 20 ending at y 377 moves the top to 78.
void PoseView::_ScrollToShow(int32 index)
{
	BRect bounds = Bounds();
	BRect row = RowFrame(index);
	if (row.top < bounds.top)
		ScrollTo(bounds.left, row.top);
	else if (row.bottom > bounds.bottom)
		ScrollTo(bounds.left, row.bottom - bounds.Height());
}

void PoseView::_Notify(uint32 code, int32 index)
{
	if (Window() == nullptr)
		return;
	BMessage message(code);
	// The default index of -1 means the message gets no "index" field, as for selection changes.
	if (index >= 0)
		message.AddInt32("index", index);
	Window()->PostMessage(&message);
}
