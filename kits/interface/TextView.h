#ifndef LUMO_TEXT_VIEW_H
#define LUMO_TEXT_VIEW_H

// Multi-line text, wrapped at word boundaries inside the text rectangle,
// drawn over the view colour and view bitmap. One font and one colour apply
// to the whole text. Offsets are in bytes of the UTF-8 text.

#include <string>
#include <vector>

#include <Font.h>
#include <View.h>

class BTextView : public BView {
public:
	BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	virtual ~BTextView();

	void SetText(const char* text);
	void SetText(const char* text, int32 length);
	const char* Text() const;
	int32 TextLength() const;
	// Inserts at the caret (or at offset), then puts the caret after the text.
	void Insert(const char* text);
	void Insert(const char* text, int32 length);
	void Insert(int32 offset, const char* text, int32 length);
	void Delete(int32 startOffset, int32 endOffset);
	void Delete();

	void MakeEditable(bool editable = true);
	bool IsEditable() const;
	void MakeSelectable(bool selectable = true);
	bool IsSelectable() const;

	void SetWordWrap(bool wrap);
	bool DoesWordWrap() const;
	void SetAlignment(alignment flag);
	alignment Alignment() const;

	void SetTextRect(BRect rect);
	BRect TextRect() const;

	void GetFontAndColor(int32 offset, BFont* font, rgb_color* color = nullptr) const;
	void GetFontAndColor(BFont* font, uint32* mode, rgb_color* color = nullptr) const;
	void SetFontAndColor(const BFont* font, uint32 mode = B_FONT_ALL,
		const rgb_color* color = nullptr);

	// A selection from start up to, not including, end; start == end is the caret.
	void Select(int32 startOffset, int32 endOffset);
	void SelectAll();
	void GetSelection(int32* startOffset, int32* endOffset) const;

	int32 CountLines() const;
	float LineHeight() const;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void AttachedToWindow() override;
	void FrameResized(float width, float height) override;

	// Offset of the character boundary nearest to a point in view coordinates.
	int32 OffsetAt(BPoint point) const;
	// Top-left of the caret position before the character at offset.
	BPoint PointAt(int32 offset, float* height = nullptr) const;

protected:
	// Called after each change of the text by the user or by the calls above.
	virtual void TextChanged();

private:
	struct Line {
		int32 start;
		int32 end; // one past the last byte shown; a wrapped break skips a space
	};

	// The edits without TextChanged, so that one user edit reports once.
	void InsertBytes(int32 offset, const char* text, int32 length);
	void DeleteBytes(int32 startOffset, int32 endOffset);
	void Relayout();
	int32 LineAt(int32 offset) const;
	float LineLeft(const Line& line) const;
	int32 PreviousCharacter(int32 offset) const;
	int32 NextCharacter(int32 offset) const;
	void ReplaceSelection(const char* bytes, int32 length);
	void MoveCaret(int32 offset, bool extend);
	void ScrollToCaret();
	// Fits the range of scroll bars that target the view to the text.
	void UpdateScrollBars();

	std::string fText;
	std::vector<Line> fLines;
	BRect fTextRect;
	BFont fFont;
	rgb_color fColor = {0, 0, 0, 255};
	alignment fAlign = B_ALIGN_LEFT;
	bool fWrap = true;
	bool fEditable = true;
	bool fSelectable = true;
	int32 fSelStart = 0;
	int32 fSelEnd = 0;
	int32 fAnchor = 0;
	bool fDragging = false;
};

#endif
