/*
 * Keeps a UTF-8 string, breaks it into lines, draws it, and edits it from keys and mouse. An edit
 * changes the string, corrects the selection offsets and runs Relayout, which rebuilds the line
 * table and refits the vertical scroll bar. Drawing, hit testing and caret movement read that
 * table, so it must match the string and hold at least one line before they run. The selection is
 * a start, an end, and an anchor marking the end that stays put while the other moves. TextChanged
 * reports an edit once string and layout agree again.
 */
#include <TextView.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include <Message.h>
#include <ScrollBar.h>
#include <Window.h>

#include "ControlLook.h"
#include "FontEngine.h"

namespace {

// Reads the modifiers from the message the window is handling now, so they belong to the event
// being dispatched. Without a window or a current message no key counts as held.
uint32 CurrentModifiers(const BView* view)
{
	BWindow* window = view->Window();
	BMessage* message = window != nullptr ? window->CurrentMessage() : nullptr;
	int32 modifiers = 0;
	if (message != nullptr)
		message->FindInt32("modifiers", &modifiers);
	return static_cast<uint32>(modifiers);
}

int32 CurrentClicks(const BView* view)
{
	BWindow* window = view->Window();
	BMessage* message = window != nullptr ? window->CurrentMessage() : nullptr;
	int32 clicks = 1;
	if (message != nullptr)
		message->FindInt32("clicks", &clicks);
	return clicks;
}

// In UTF-8 the later bytes of a character have the form 10xxxxxx. For é, stored as C3 A9, A9 & C0
// gives 80 and marks a continuation, while C3 & C0 gives C0 and starts the character.
bool IsContinuation(char c)
{
	return (static_cast<uint8>(c) & 0xC0) == 0x80;
}

// Bytes from 0x80 up count as part of a word, so selecting a word cannot cut a multi-byte
// character in two.
bool IsWordCharacter(char c)
{
	// std::isalnum is undefined for negative values other than EOF, and char may be signed.
	uint8 b = static_cast<uint8>(c);
	return b >= 0x80 || std::isalnum(b) || b == '_';
}

} // namespace

// B_FRAME_EVENTS is added because BView calls FrameResized only on views with that flag, and the
// scroll bar range depends on it. The closing Relayout gives even an empty text one line, which
// PointAt and OffsetAt index without a check.
BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
	uint32 flags)
	: BView(frame, name, resizingMode, flags | B_FRAME_EVENTS), fTextRect(textRect),
	  fFont(*be_plain_font)
{
	SetViewColor(lumo::kFieldColor);
	SetLowColor(lumo::kFieldColor);
	SetHighColor(fColor);
	Relayout();
}

BTextView::~BTextView() = default;

void BTextView::SetText(const char* text)
{
	SetText(text, text != nullptr ? static_cast<int32>(std::strlen(text)) : 0);
}

void BTextView::SetText(const char* text, int32 length)
{
	fText.assign(text != nullptr ? text : "", text != nullptr ? std::max<int32>(length, 0) : 0);
	int32 end = TextLength();
	fSelStart = fSelEnd = fAnchor = end;
	Relayout();
	Invalidate();
	TextChanged();
}

// The pointer is into the string itself, so a later edit may invalidate it.
const char* BTextView::Text() const
{
	return fText.c_str();
}

int32 BTextView::TextLength() const
{
	return static_cast<int32>(fText.size());
}

void BTextView::Insert(const char* text)
{
	Insert(text, text != nullptr ? static_cast<int32>(std::strlen(text)) : 0);
}

// Does not replace the selection: the text goes in at its start, and the selection then collapses
// to a caret.
void BTextView::Insert(const char* text, int32 length)
{
	int32 at = fSelStart;
	Insert(at, text, length);
	Select(at + std::max<int32>(length, 0), at + std::max<int32>(length, 0));
}

void BTextView::Insert(int32 offset, const char* text, int32 length)
{
	if (text == nullptr || length <= 0)
		return;
	InsertBytes(offset, text, length);
	TextChanged();
}

void BTextView::InsertBytes(int32 offset, const char* text, int32 length)
{
	if (text == nullptr || length <= 0)
		return;
	offset = std::clamp<int32>(offset, 0, TextLength());
	length = static_cast<int32>(strnlen(text, length));
	fText.insert(static_cast<size_t>(offset), text, static_cast<size_t>(length));
	// Positions at or past the insertion move along with the text. Inserting 3 bytes at 2 takes a
	// caret from 5 to 8 and a selection from 2..4 to 5..7.
	auto shift = [offset, length](int32& value) {
		if (value >= offset)
			value += length;
	};
	if (fSelStart == fSelEnd && fSelStart == offset) {
		// A caret at the insertion point stays before the new text.
	} else {
		shift(fSelStart);
		shift(fSelEnd);
		shift(fAnchor);
	}
	Relayout();
	Invalidate();
}

void BTextView::Delete(int32 startOffset, int32 endOffset)
{
	// An empty or reversed range deletes nothing; comparing lengths keeps TextChanged from
	// reporting it.
	int32 length = TextLength();
	DeleteBytes(startOffset, endOffset);
	if (TextLength() != length)
		TextChanged();
}

void BTextView::DeleteBytes(int32 startOffset, int32 endOffset)
{
	startOffset = std::clamp<int32>(startOffset, 0, TextLength());
	endOffset = std::clamp<int32>(endOffset, 0, TextLength());
	if (endOffset <= startOffset)
		return;
	fText.erase(static_cast<size_t>(startOffset), static_cast<size_t>(endOffset - startOffset));
	// When 2..5 is deleted, a position at 7 moves to 4, one at 4 falls back to 2, and one at 2
	// stays.
	auto adjust = [startOffset, endOffset](int32& value) {
		if (value >= endOffset)
			value -= endOffset - startOffset;
		else if (value > startOffset)
			value = startOffset;
	};
	adjust(fSelStart);
	adjust(fSelEnd);
	adjust(fAnchor);
	Relayout();
	Invalidate();
}

void BTextView::Delete()
{
	Delete(fSelStart, fSelEnd);
}

void BTextView::MakeEditable(bool editable)
{
	if (editable == fEditable)
		return;
	fEditable = editable;
	Invalidate();
}

bool BTextView::IsEditable() const
{
	return fEditable;
}

void BTextView::MakeSelectable(bool selectable)
{
	if (selectable == fSelectable)
		return;
	fSelectable = selectable;
	Invalidate();
}

bool BTextView::IsSelectable() const
{
	return fSelectable;
}

void BTextView::SetWordWrap(bool wrap)
{
	fWrap = wrap;
	Relayout();
	Invalidate();
}

bool BTextView::DoesWordWrap() const
{
	return fWrap;
}

// Line breaks do not depend on the alignment, and LineLeft applies it when drawing, so a redraw is
// enough.
void BTextView::SetAlignment(alignment flag)
{
	fAlign = flag;
	Invalidate();
}

alignment BTextView::Alignment() const
{
	return fAlign;
}

void BTextView::SetTextRect(BRect rect)
{
	fTextRect = rect;
	Relayout();
	Invalidate();
}

BRect BTextView::TextRect() const
{
	return fTextRect;
}

void BTextView::GetFontAndColor(int32, BFont* font, rgb_color* color) const
{
	if (font != nullptr)
		*font = fFont;
	if (color != nullptr)
		*color = fColor;
}

void BTextView::GetFontAndColor(BFont* font, uint32* mode, rgb_color* color) const
{
	GetFontAndColor(0, font, color);
	if (mode != nullptr)
		*mode = B_FONT_ALL;
}

// The mode governs the font alone: with the full set it is copied, with the size bit just its size
// is taken. A color is applied whatever the mode. Widths and line height may change, hence the new
// layout.
void BTextView::SetFontAndColor(const BFont* font, uint32 mode, const rgb_color* color)
{
	if (font != nullptr) {
		if ((mode & B_FONT_ALL) == B_FONT_ALL)
			fFont = *font;
		else if (mode & B_FONT_SIZE)
			fFont.SetSize(font->Size());
		SetFont(&fFont);
	}
	if (color != nullptr) {
		fColor = *color;
		SetHighColor(fColor);
	}
	Relayout();
	Invalidate();
}

// Takes the ends in either order and clamps them. The anchor goes to the lower end, so a later
// extension moves the upper one. Unlike MoveCaret, this does not scroll.
void BTextView::Select(int32 startOffset, int32 endOffset)
{
	startOffset = std::clamp<int32>(startOffset, 0, TextLength());
	endOffset = std::clamp<int32>(endOffset, 0, TextLength());
	if (endOffset < startOffset)
		std::swap(startOffset, endOffset);
	fSelStart = startOffset;
	fSelEnd = endOffset;
	fAnchor = startOffset;
	Invalidate();
}

void BTextView::SelectAll()
{
	Select(0, TextLength());
}

void BTextView::GetSelection(int32* startOffset, int32* endOffset) const
{
	if (startOffset != nullptr)
		*startOffset = fSelStart;
	if (endOffset != nullptr)
		*endOffset = fSelEnd;
}

int32 BTextView::CountLines() const
{
	return static_cast<int32>(fLines.size());
}

float BTextView::LineHeight() const
{
	font_height height;
	fFont.GetHeight(&height);
	return std::ceil(height.ascent + height.descent + height.leading);
}

// Splits the text at newlines, then wraps a stretch that is wider than the text rectangle. Line
// ends leave out the newline: "ab\ncd" gives 0..2 and 3..5. A trailing newline yields an empty
// last line, "ab\n" giving 0..2 and 3..3, so the caret has a line to stand on. A rectangle without
// width is not wrapped to.
void BTextView::Relayout()
{
	fLines.clear();
	float room = fTextRect.Width();
	auto width = [this](int32 from, int32 to) {
		return fFont.StringWidth(fText.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)).c_str());
	};
	int32 size = TextLength();
	int32 position = 0;
	while (true) {
		size_t found = fText.find('\n', static_cast<size_t>(position));
		int32 hardEnd = found == std::string::npos ? size : static_cast<int32>(found);
		int32 lineStart = position;
		if (!fWrap || room <= 0 || width(lineStart, hardEnd) <= room) {
			fLines.push_back({lineStart, hardEnd});
		} else {
			while (true) {
				if (width(lineStart, hardEnd) <= room) {
					fLines.push_back({lineStart, hardEnd});
					break;
				}
				// The longest run of whole characters that fits.
				int32 fit = lineStart;
				int32 next = NextCharacter(fit);
				while (next <= hardEnd && width(lineStart, next) <= room) {
					fit = next;
					next = NextCharacter(fit);
					// At the end of the text NextCharacter returns the offset it was given, so
					// this ends the loop there.
					if (next == fit)
						break;
				}
				// Break after the last space in it, if there is one.
				int32 space = -1;
				// In "hello world" with room for "hello wo", fit is 8, the scan finds the space at
				// 5, the line becomes 0..5 and the next starts at 6. Beginning at fit itself lets
				// a space just past the run serve as the break, so a word that fits exactly stays
				// whole.
				for (int32 i = fit; i > lineStart; i--) {
					if (fText[static_cast<size_t>(i)] == ' ' && i < hardEnd) {
						space = i;
						break;
					}
				}
				if (space > lineStart) {
					fLines.push_back({lineStart, space});
					lineStart = space + 1;
				} else {
					// Takes one character even if it is wider than the room; otherwise lineStart
					// would not advance and the loop would not end.
					if (fit == lineStart)
						fit = std::min(hardEnd, NextCharacter(lineStart));
					fLines.push_back({lineStart, fit});
					lineStart = fit;
				}
				if (lineStart >= hardEnd)
					break;
			}
		}
		if (hardEnd >= size)
			break;
		position = hardEnd + 1;
	}
	if (fLines.empty())
		fLines.push_back({0, 0});
	UpdateScrollBars();
}

void BTextView::UpdateScrollBars()
{
	BScrollBar* vertical = ScrollBar(B_VERTICAL);
	if (vertical == nullptr)
		return;
	float textHeight = static_cast<float>(fLines.size()) * LineHeight() + fTextRect.top;
	// A BRect includes its bottom edge: bounds from 0 to 99 show 100 rows.
	float visible = Bounds().Height() + 1;
	// Ten lines of 15 below a top of 5 make 155; with 100 visible the range ends at 55, where the
	// last line is fully in view. Text that fits gives 0.
	vertical->SetRange(0, std::max(0.0f, std::ceil(textHeight - visible)));
	vertical->SetProportion(textHeight > 0 ? visible / textHeight : 1.0f);
	// A page is one line less than what is visible, so one line carries over, but at least a line.
	vertical->SetSteps(LineHeight(), std::max(LineHeight(), visible - LineHeight()));
}

int32 BTextView::LineAt(int32 offset) const
{
	int32 line = 0;
	for (size_t i = 0; i < fLines.size(); i++) {
		if (fLines[i].start <= offset)
			line = static_cast<int32>(i);
		else
			break;
	}
	return line;
}

// Slack is held at zero, so a line too wide for the rectangle starts at its left edge. Centring
// rounds down: 100 of room and a width of 41 give 29.
float BTextView::LineLeft(const Line& line) const
{
	if (fAlign == B_ALIGN_LEFT)
		return fTextRect.left;
	float width = fFont.StringWidth(
		fText.substr(static_cast<size_t>(line.start), static_cast<size_t>(line.end - line.start)).c_str());
	float room = fTextRect.Width();
	if (fAlign == B_ALIGN_RIGHT)
		return fTextRect.left + std::max(0.0f, room - width);
	return fTextRect.left + std::max(0.0f, std::floor((room - width) / 2));
}

int32 BTextView::PreviousCharacter(int32 offset) const
{
	if (offset <= 0)
		return 0;
	offset--;
	while (offset > 0 && IsContinuation(fText[static_cast<size_t>(offset)]))
		offset--;
	return offset;
}

int32 BTextView::NextCharacter(int32 offset) const
{
	int32 size = TextLength();
	if (offset >= size)
		return size;
	offset++;
	while (offset < size && IsContinuation(fText[static_cast<size_t>(offset)]))
		offset++;
	return offset;
}

BPoint BTextView::PointAt(int32 offset, float* height) const
{
	offset = std::clamp<int32>(offset, 0, TextLength());
	int32 index = LineAt(offset);
	const Line& line = fLines[static_cast<size_t>(index)];
	// When wrapping uses up a final space, no line starts after it; an offset behind that space is
	// placed at the end of the line before.
	int32 end = std::min(offset, line.end);
	// From the line's layout: in right-to-left text the caret is not at
	// the width of what precedes it.
	float x = LineLeft(line)
		+ font_engine_caret_x(fFont, fText.c_str() + line.start, line.end - line.start,
			end - line.start);
	float lineHeight = LineHeight();
	if (height != nullptr)
		*height = lineHeight;
	return BPoint(x, fTextRect.top + index * lineHeight);
}

int32 BTextView::OffsetAt(BPoint point) const
{
	float lineHeight = LineHeight();
	int32 index = static_cast<int32>(std::floor((point.y - fTextRect.top) / lineHeight));
	// Points above the first line or below the last go to the nearest one. The clamp needs a line
	// table that is not empty.
	index = std::clamp<int32>(index, 0, static_cast<int32>(fLines.size()) - 1);
	const Line& line = fLines[static_cast<size_t>(index)];
	float left = LineLeft(line);
	int32 found = font_engine_offset_at(fFont, fText.c_str() + line.start, line.end - line.start,
		point.x - left);
	if (found >= 0)
		return line.start + found;
	// A negative answer leaves the choice to this loop, which measures the text up to successive
	// character boundaries and keeps the nearest.
	int32 best = line.start;
	float bestDistance = std::fabs(point.x - left);
	for (int32 offset = NextCharacter(line.start); offset <= line.end;) {
		float x = left
			+ fFont.StringWidth(fText.substr(static_cast<size_t>(line.start),
											static_cast<size_t>(offset - line.start)).c_str());
		float distance = std::fabs(point.x - x);
		if (distance < bestDistance) {
			best = offset;
			bestDistance = distance;
		}
		if (offset == line.end)
			break;
		offset = NextCharacter(offset);
	}
	return best;
}

void BTextView::Draw(BRect updateRect)
{
	font_height metrics;
	fFont.GetHeight(&metrics);
	float lineHeight = LineHeight();
	rgb_color view = ViewColor();
	if (view.alpha != 0)
		SetLowColor(view);
	bool showSelection = fSelectable && fSelStart != fSelEnd;
	drawing_mode oldMode = DrawingMode();
	for (size_t i = 0; i < fLines.size(); i++) {
		const Line& line = fLines[i];
		float top = fTextRect.top + static_cast<float>(i) * lineHeight;
		BRect lineRect(fTextRect.left, top, std::max(fTextRect.right, Bounds().right), top + lineHeight - 1);
		if (!lineRect.Intersects(updateRect) && !updateRect.Contains(lineRect.LeftTop()))
			continue;
		// Selecting 1..4 in "ab\ncd" paints 1..2 on the first line, widened for the break, and
		// 3..4 on the second.
		if (showSelection && fSelEnd >= line.start && fSelStart <= line.end) {
			int32 from = std::max(fSelStart, line.start);
			int32 to = std::min(fSelEnd, line.end);
			// Right-to-left text puts the later end on the left; a selection
			// across a change of direction is shown as the box around it.
			float x1 = std::min(PointAt(from).x, PointAt(to).x);
			float x2 = std::max(PointAt(from).x, PointAt(to).x);
			// A selection that runs on past the line's end shows a little
			// beyond it, so selected line breaks are visible.
			if (fSelEnd > line.end && i + 1 < fLines.size())
				x2 += 4;
			if (x2 > x1)
				lumo::FillArea(this, BRect(x1, top, x2 - 1, top + lineHeight - 1), lumo::kSelectionColor);
		}
		if (line.end > line.start) {
			// B_OP_OVER leaves the pixels around the glyphs alone, so the selection color painted
			// before stays visible.
			SetDrawingMode(B_OP_OVER);
			SetHighColor(fColor);
			DrawString(fText.c_str() + line.start, line.end - line.start,
				BPoint(LineLeft(line), std::floor(top + metrics.ascent + 0.5f)));
			SetDrawingMode(oldMode);
		}
	}
	// The caret depends on focus, editability and an empty selection, which is why changing one of
	// these invalidates the view.
	if (fEditable && IsFocus() && fSelStart == fSelEnd && Window() != nullptr) {
		float height;
		BPoint caret = PointAt(fSelStart, &height);
		rgb_color old = HighColor();
		SetHighColor(fColor);
		StrokeLine(BPoint(caret.x, caret.y), BPoint(caret.x, caret.y + height - 1));
		SetHighColor(old);
	}
}

// Uses the silent edits so that typing over a selection reports one change. With 1..3 selected in
// "hello", typing x first leaves "hlo" with the caret at 1, then "hxlo" with the caret at 2.
void BTextView::ReplaceSelection(const char* bytes, int32 length)
{
	int32 at = fSelStart;
	if (fSelEnd > fSelStart)
		DeleteBytes(fSelStart, fSelEnd);
	InsertBytes(at, bytes, length);
	MoveCaret(at + length, false);
	TextChanged();
}

// When extending, the anchor stays and the range is put in order around it: anchor 5 and offset 2
// select 2..5.
void BTextView::MoveCaret(int32 offset, bool extend)
{
	offset = std::clamp<int32>(offset, 0, TextLength());
	if (extend) {
		fSelStart = std::min(fAnchor, offset);
		fSelEnd = std::max(fAnchor, offset);
	} else {
		fSelStart = fSelEnd = fAnchor = offset;
	}
	Invalidate();
	ScrollToCaret();
}

void BTextView::ScrollToCaret()
{
	if (Window() == nullptr)
		return;
	int32 caret = fAnchor == fSelStart ? fSelEnd : fSelStart;
	float height;
	BPoint where = PointAt(caret, &height);
	BRect bounds = Bounds();
	float dx = 0, dy = 0;
	// Goes a quarter of the width further than needed, so typing on does not scroll at each
	// character. With bounds 0..99 and the caret at 120, dx is 120 - 99 + 1 + 24 = 46, which
	// leaves 25 to the new right edge.
	if (where.x > bounds.right - 1)
		dx = where.x - bounds.right + 1 + std::floor(bounds.Width() / 4);
	else if (where.x < bounds.left)
		dx = std::max(where.x - std::floor(bounds.Width() / 4), 0.0f) - bounds.left;
	if (where.y + height - 1 > bounds.bottom)
		dy = where.y + height - 1 - bounds.bottom;
	else if (where.y < bounds.top)
		dy = where.y - bounds.top;
	if (dx != 0 || dy != 0)
		ScrollBy(dx, dy);
}

// Movement keys come first because they also work in selectable text that is read-only. Read-only
// views and command keys then pass to BView, and the editing keys follow. What remains is inserted
// as one piece, so a multi-byte character is not split.
void BTextView::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes <= 0) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	uint32 modifiers = CurrentModifiers(this);
	bool shift = (modifiers & B_SHIFT_KEY) != 0;
	bool command = (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY)) != 0;
	int32 caret = fAnchor == fSelStart ? fSelEnd : fSelStart;
	uint8 key = static_cast<uint8>(bytes[0]);

	if (numBytes == 1 && (fSelectable || fEditable)) {
		switch (key) {
			case B_LEFT_ARROW:
				// With a selection, a plain arrow drops it and goes to its near side instead of
				// moving by a character.
				if (!shift && fSelStart != fSelEnd)
					MoveCaret(fSelStart, false);
				else
					MoveCaret(PreviousCharacter(caret), shift);
				return;
			case B_RIGHT_ARROW:
				if (!shift && fSelStart != fSelEnd)
					MoveCaret(fSelEnd, false);
				else
					MoveCaret(NextCharacter(caret), shift);
				return;
			case B_UP_ARROW:
			case B_DOWN_ARROW: {
				int32 line = LineAt(caret) + (key == B_UP_ARROW ? -1 : 1);
				if (line < 0) {
					MoveCaret(0, shift);
				} else if (line >= CountLines()) {
					MoveCaret(TextLength(), shift);
				} else {
					float height;
					BPoint where = PointAt(caret, &height);
					MoveCaret(OffsetAt(BPoint(where.x, fTextRect.top + line * height + 1)), shift);
				}
				return;
			}
			case B_HOME:
				MoveCaret(fLines[static_cast<size_t>(LineAt(caret))].start, shift);
				return;
			case B_END:
				MoveCaret(fLines[static_cast<size_t>(LineAt(caret))].end, shift);
				return;
			default:
				break;
		}
		if (command && (key == 'a' || key == 'A')) {
			SelectAll();
			return;
		}
	}
	if (!fEditable || command) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	if (numBytes == 1) {
		switch (key) {
			case B_BACKSPACE:
				if (fSelStart != fSelEnd)
					Delete();
				else if (caret > 0)
					Delete(PreviousCharacter(caret), caret);
				MoveCaret(fSelStart, false);
				return;
			case B_DELETE:
				if (fSelStart != fSelEnd)
					Delete();
				else
					Delete(caret, NextCharacter(caret));
				MoveCaret(fSelStart, false);
				return;
			// Has to precede the control character test below, which would hand the newline to
			// BView.
			case B_ENTER:
				ReplaceSelection("\n", 1);
				return;
			default:
				break;
		}
		// Tab takes this way to BView::KeyDown, which moves the focus.
		if (key < 0x20) {
			BView::KeyDown(bytes, numBytes);
			return;
		}
	}
	ReplaceSelection(bytes, numBytes);
}

void BTextView::MouseDown(BPoint where)
{
	if (!fSelectable && !fEditable)
		return;
	if (!IsFocus())
		MakeFocus(true);
	int32 offset = OffsetAt(where);
	bool shift = (CurrentModifiers(this) & B_SHIFT_KEY) != 0;
	if (CurrentClicks(this) >= 2 && !shift) {
		// A double click selects the word under the pointer.
		int32 start = offset;
		int32 end = offset;
		while (start > 0 && IsWordCharacter(fText[static_cast<size_t>(start - 1)]))
			start--;
		while (end < TextLength() && IsWordCharacter(fText[static_cast<size_t>(end)]))
			end++;
		// In "foo bar" offset 5 grows to 4..7. Between two spaces neither loop moves, and the
		// result is a caret.
		Select(start, end);
		// Returns without starting a drag; MouseUp would otherwise extend from the word's start to
		// the pointer and cut the selection short.
		return;
	}
	MoveCaret(offset, shift);
	fDragging = true;
}

void BTextView::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (fDragging)
		MoveCaret(OffsetAt(where), true);
}

void BTextView::MouseUp(BPoint where)
{
	if (fDragging)
		MoveCaret(OffsetAt(where), true);
	fDragging = false;
}

void BTextView::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
	Invalidate();
}

void BTextView::AttachedToWindow()
{
	SetFont(&fFont);
	SetHighColor(fColor);
	Relayout();
}

// Wrapping follows the text rectangle, not the frame, so the lines stand and just the scroll bar
// needs the new visible height.
void BTextView::FrameResized(float, float)
{
	UpdateScrollBars();
	Invalidate();
}

// Empty hook for subclasses. After Insert at the caret it runs before the caret has moved behind
// the new text.
void BTextView::TextChanged()
{
}
