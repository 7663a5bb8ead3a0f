/*
 * Drives text fields the way a user does, with keys, clicks and drags sent through a headless
 * server to a real window, and checks text, selection, focus and the commands that arrive. The
 * fixture builds and shows the window, and each batch of input is followed by a wait until the
 * server is idle, so results are read only after the input is handled. State of a shown window is
 * touched under its lock. The later text view tests mostly work on views without a window, as
 * layout needs none.
 */
#include <gtest/gtest.h>

#include <string>

#include <Button.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <CheckBox.h>
#include <TextControl.h>
#include <TextView.h>

#include "ControlTestWindow.h"

namespace {

// Keys are strings, not single characters, because one typed character can take several bytes in
// UTF-8, like the two-byte letter typed below.
const char kLeft[] = "\x1c";
const char kRight[] = "\x1d";
const char kHome[] = "\x01";
const char kEnd[] = "\x04";
const char kBackspace[] = "\x08";
const char kDelete[] = "\x7f";
const char kEnter[] = "\n";
const char kTab[] = "\t";

class TextControlTest : public testing::Test {
protected:
	void SetUp() override
	{
		fServer = TestServer();
		ASSERT_NE(fServer, nullptr);
		fWindow = new ControlTestWindow();
		// The field starts with the text "5" and no message; the tests below build on both.
		fControl = new BTextControl(BRect(10, 10, 200, 25), "Delay", "Delay", "5", nullptr,
			B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
		fWindow->Panel()->AddChild(fControl);
		fWindow->Show();
		ASSERT_TRUE(fServer->WaitForIdle());
	}

	// The fixture does not delete the window or the control; closing the window is its last use of
	// them.
	void TearDown() override
	{
		fWindow->Close();
		fServer->WaitForIdle();
	}

	// Sends all keys, then waits once for their effect. Callers release the window lock first,
	// since the window needs it to handle the keys.
	void Type(std::initializer_list<const char*> keys, uint32 modifiers = 0)
	{
		for (const char* key : keys)
			fServer->TypeKey(fWindow, key, modifiers);
		ASSERT_TRUE(fServer->WaitForIdle());
	}

	// Copies the text while the lock is held, so the result stays valid when the window goes on to
	// change it.
	std::string Text()
	{
		fWindow->Lock();
		std::string text = fControl->Text();
		fWindow->Unlock();
		return text;
	}

	// Gives the window position of the caret at a byte offset. The point is moved half a line down
	// to fall inside the line rather than on its edge, then converted from the field to the screen
	// and from there to the window, as the mouse calls take window coordinates.
	BPoint FieldPoint(int32 offset)
	{
		fWindow->Lock();
		BTextView* field = fControl->TextView();
		BPoint where = field->PointAt(offset);
		where.y += field->LineHeight() / 2;
		where = fWindow->ConvertFromScreen(field->ConvertToScreen(where));
		fWindow->Unlock();
		return where;
	}

	HeadlessServer* fServer = nullptr;
	ControlTestWindow* fWindow = nullptr;
	BTextControl* fControl = nullptr;
};

} // namespace

TEST_F(TextControlTest, EditedByKeys)
{
	fWindow->Lock();
	fControl->MakeFocus(true);
	EXPECT_TRUE(fControl->TextView()->IsFocus());
	// An empty selection at offset 1 puts the caret behind the "5", so the keys add to the text
	// instead of replacing it.
	fControl->TextView()->Select(1, 1);
	fWindow->Unlock();

	Type({"1", "2"});
	EXPECT_EQ(Text(), "512");
	// Left puts the caret between "1" and "2", and Backspace removes the "1" before it.
	Type({kLeft, kBackspace});
	EXPECT_EQ(Text(), "52");
	Type({kHome, kDelete, "\xC3\xA9"});
	// The literal is split because a hex escape takes in every hex digit that follows, and would
	// swallow the "2".
	EXPECT_EQ(Text(), "\xC3\xA9" "2");
	// Left over a two-byte character lands before it, not inside.
	Type({kLeft, "x", kEnd, "!"});
	EXPECT_EQ(Text(), "x\xC3\xA9" "2!");
	// Backspace removes the "!", Left steps over the "2", and the second Backspace takes both
	// bytes of the accented letter.
	Type({kBackspace, kLeft, kBackspace});
	EXPECT_EQ(Text(), "x2");

	// Shift with the arrows selects; typing replaces the selection.
	Type({kHome});
	Type({kRight, kRight}, B_SHIFT_KEY);
	fWindow->Lock();
	int32 start, end;
	fControl->TextView()->GetSelection(&start, &end);
	fWindow->Unlock();
	EXPECT_EQ(start, 0);
	EXPECT_EQ(end, 2);
	Type({"7"});
	EXPECT_EQ(Text(), "7");

	// Edge keys at the ends change nothing.
	Type({kEnd, kDelete, kHome, kBackspace});
	EXPECT_EQ(Text(), "7");
}

TEST_F(TextControlTest, EnterSendsTheMessageOnlyWhenThereIsOne)
{
	fWindow->Lock();
	fControl->MakeFocus(true);
	fWindow->Unlock();
	// Without a message Enter sends nothing, and it does not put a line break into the text
	// either.
	Type({kEnter});
	EXPECT_TRUE(fWindow->Commands().empty());
	EXPECT_EQ(Text(), "5");

	fWindow->Lock();
	fControl->SetMessage(new BMessage('TCdl'));
	fControl->SetModificationMessage(new BMessage('TCmd'));
	fWindow->Unlock();
	Type({"0", kEnter});
	// The modification message comes from typing the "0" and so precedes the one from Enter. The
	// text is then "0" alone, so the "5" was selected when the key arrived.
	EXPECT_EQ(fWindow->Commands(), (std::vector<uint32>{'TCmd', 'TCdl'}));
	EXPECT_EQ(Text(), "0");
}

TEST_F(TextControlTest, MouseSetsCaretAndDragSelects)
{
	fWindow->Lock();
	fControl->SetText("hello world");
	fWindow->Unlock();
	// Offset 5 lies between "hello" and the space, which is where the comma goes.
	fServer->Click(fWindow, FieldPoint(5));
	ASSERT_TRUE(fServer->WaitForIdle());
	Type({","});
	EXPECT_EQ(Text(), "hello, world");

	// With the comma added, offsets 0 to 6 cover "hello," and leave the space.
	fServer->Drag(fWindow, FieldPoint(0), FieldPoint(6));
	ASSERT_TRUE(fServer->WaitForIdle());
	fWindow->Lock();
	int32 start, end;
	fControl->TextView()->GetSelection(&start, &end);
	fWindow->Unlock();
	EXPECT_EQ(start, 0);
	EXPECT_EQ(end, 6);
	Type({kDelete});
	EXPECT_EQ(Text(), " world");
}

TEST_F(TextControlTest, DividerPlacesTheField)
{
	fWindow->Lock();
	EXPECT_GT(fControl->Divider(), be_plain_font->StringWidth("Delay"));
	fControl->SetDivider(80);
	EXPECT_EQ(fControl->Divider(), 80);
	BRect field = fControl->TextView()->Frame();
	// The field starts right of the divider with a gap of less than four pixels, and must not run
	// out of the control.
	EXPECT_GT(field.left, 80);
	EXPECT_LT(field.left, 84);
	EXPECT_LE(field.right, fControl->Bounds().right);
	fWindow->Unlock();
}

TEST_F(TextControlTest, TabMovesTheFocusBetweenNavigableViews)
{
	BButton* button = new BButton(BRect(10, 35, 100, 55), "OK", "OK", new BMessage('BTok'));
	BCheckBox* box = new BCheckBox(BRect(10, 60, 100, 90), "Random", "Random", new BMessage('CKrn'));
	// The window is already running, so adding views needs its lock. Focus starts in the text
	// field, which was added before the button and the box, and Tab visits those two in that
	// order.
	fWindow->Lock();
	fWindow->Panel()->AddChild(button);
	fWindow->Panel()->AddChild(box);
	fControl->MakeFocus(true);
	fWindow->Unlock();

	Type({kTab});
	fWindow->Lock();
	EXPECT_EQ(fWindow->CurrentFocus(), button);
	fWindow->Unlock();
	// Space activates the focused button but leaves the focus there, so the next Tab goes on to
	// the check box.
	Type({" "});
	Type({kTab, " "});
	fWindow->Lock();
	EXPECT_EQ(fWindow->CurrentFocus(), box);
	EXPECT_EQ(box->Value(), B_CONTROL_ON);
	fWindow->Unlock();
	EXPECT_EQ(fWindow->Commands(), (std::vector<uint32>{'BTok', 'CKrn'}));
}

TEST(TextViewTest, WrapsWordsInTheTextRect)
{
	BTextView view(BRect(0, 0, 199, 199), "text", BRect(0, 0, 199, 199), B_FOLLOW_NONE);
	float word = be_plain_font->StringWidth("word ");
	// Room for about three words a line.
	view.SetTextRect(BRect(0, 0, word * 3.5f, 199));
	view.SetText("word word word word word word word");
	// Room for 3.5 words holds three whole ones, so seven words break into 3, 3 and 1.
	EXPECT_EQ(view.CountLines(), 3);
	view.SetWordWrap(false);
	EXPECT_EQ(view.CountLines(), 1);
	view.SetWordWrap(true);
	view.SetText("word\n\nword");
	// Two line breaks in a row leave an empty line between the words, and it counts.
	EXPECT_EQ(view.CountLines(), 3);
	// A word longer than the line is cut where it must be.
	view.SetText("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz");
	EXPECT_GE(view.CountLines(), 2);
	// Cutting the long word affects the layout only: the text keeps its 2 × 26 letters, with no
	// breaks added.
	EXPECT_EQ(view.TextLength(), 52);
}

TEST(TextViewTest, InsertAppendsInOrderWithTheChosenFontAndColor)
{
	BTextView view(BRect(0, 0, 200, 200), "About View", BRect(0, 0, 200, 200), B_FOLLOW_NONE,
		B_WILL_DRAW);
	view.MakeEditable(false);
	view.MakeSelectable(false);
	EXPECT_FALSE(view.IsEditable());
	EXPECT_FALSE(view.IsSelectable());

	BFont font;
	rgb_color color;
	// The view is still empty, so this reads the font and color that text would get. Both are
	// changed as local copies and take effect through SetFontAndColor, which must come before the
	// inserts.
	view.GetFontAndColor(0, &font, &color);
	EXPECT_EQ(font.Size(), be_plain_font->Size());
	color.red = color.green = color.blue = 255;
	font.SetSize(14);
	view.SetFontAndColor(&font, B_FONT_ALL, &color);

	view.Insert("\n\n");
	view.Insert("      Lumo View\n");
	view.Insert("      Version 1.5.1\n");
	EXPECT_STREQ(view.Text(), "\n\n      Lumo View\n      Version 1.5.1\n");
	// The four line breaks make five lines, the last one empty.
	EXPECT_EQ(view.CountLines(), 5);

	BFont after;
	rgb_color afterColor;
	view.GetFontAndColor(0, &after, &afterColor);
	EXPECT_EQ(after.Size(), 14);
	EXPECT_EQ(afterColor.red, 255);
	EXPECT_EQ(afterColor.blue, 255);
	EXPECT_GE(view.LineHeight(), 14);
}

TEST(TextViewTest, VerticalBarFollowsTheTextHeight)
{
	BTextView* view = new BTextView(BRect(0, 0, 199, 99), "text", BRect(0, 0, 199, 99),
		B_FOLLOW_ALL_SIDES);
	BScrollView scroll("scroll", view, B_FOLLOW_NONE, 0, false, true);
	BScrollBar* bar = scroll.ScrollBar(B_VERTICAL);
	std::string text;
	for (int i = 0; i < 20; i++)
		text += "line\n";
	view->SetText(text.c_str());
	float min, max;
	bar->GetRange(&min, &max);
	EXPECT_EQ(min, 0);
	// Twenty line breaks make 21 lines, and a frame from 0 to 99 shows 100 pixels of them. The
	// range is what remains hidden; the proportion is the visible share.
	EXPECT_EQ(max, 21 * view->LineHeight() - 100);
	EXPECT_NEAR(bar->Proportion(), 100 / (21 * view->LineHeight()), 0.001);
	bar->SetValue(30);
	EXPECT_EQ(view->Bounds().top, 30);
	// The short text fits, so the range shrinks to 0 and the view, scrolled to 30, has to return
	// to the top.
	view->SetText("short");
	bar->GetRange(&min, &max);
	EXPECT_EQ(max, 0);
	EXPECT_EQ(view->Bounds().top, 0);
}

TEST(TextViewTest, TransparentViewColorPaintsNoBackground)
{
	HeadlessServer* server = TestServer();
	ControlTestWindow* window = new ControlTestWindow();
	BTextView* view = new BTextView(BRect(0, 0, 200, 200), "About View", BRect(0, 0, 200, 200),
		B_FOLLOW_NONE, B_WILL_DRAW);
	view->SetViewColor(B_TRANSPARENT_COLOR);
	view->SetText("white text");
	window->Panel()->AddChild(view);
	window->Show();
	ASSERT_TRUE(server->WaitForIdle());

	window->Lock();
	// Clearing and invalidating under one lock keeps the window from drawing in between, so the
	// recorded operations come from this repaint and not from the first showing.
	server->ClearDrawOps(view);
	view->Invalidate();
	window->Unlock();
	ASSERT_TRUE(server->WaitForIdle());
	bool drewText = false;
	for (const DrawOp& op : server->DrawOps(view)) {
		EXPECT_NE(op.kind, DrawOp::FILL_RECT) << "filled " << op.destination.Width();
		if (op.kind == DrawOp::DRAW_STRING && op.text == "white text")
			drewText = true;
	}
	EXPECT_TRUE(drewText);
	// The panel below shows through.
	WindowPixels pixels = server->ReadPixels(window);
	// This pixel lies far below the single line of text, where only the panel's gray can show.
	EXPECT_EQ(pixels.At(190, 190), make_color(216, 216, 216));
	window->Close();
	server->WaitForIdle();
}

// In right-to-left text the caret follows the letters where they are
// drawn: after the first letter of an Arabic word is near the word's right
// end, a click at the word's right end puts the caret before its first
// letter, and one at its left end after its last; Latin text before it
// keeps its order.
TEST_F(TextControlTest, CaretInRightToLeftText)
{
	// "abc صورة": three Latin letters, a space, four Arabic ones.
	const std::string text = "abc \xd8\xb5\xd9\x88\xd8\xb1\xd8\xa9";
	// Offsets count bytes: the Latin part takes four and each Arabic letter two, so the text ends
	// at 12 and wordStart + 2 is just behind the first Arabic letter.
	const int32 wordStart = 4, end = static_cast<int32>(text.size());
	fWindow->Lock();
	fControl->SetText(text.c_str());
	BTextView* field = fControl->TextView();
	const float left = field->PointAt(0).x;
	const float wordLeft = field->PointAt(wordStart).x;
	const float afterFirstLetter = field->PointAt(wordStart + 2).x;
	const float y = field->PointAt(0).y + field->LineHeight() / 2;
	// The right edge is worked out from the full width, because the caret behind the last letter
	// is drawn at the word's left end, not here.
	const float right = left + be_plain_font->StringWidth(text.c_str());
	EXPECT_LT(left, wordLeft);
	EXPECT_GT(afterFirstLetter, (wordLeft + right) / 2);
	EXPECT_LT(afterFirstLetter, right);
	// One pixel inside each edge keeps the point on a letter, so the answer depends on the
	// direction of the text there.
	EXPECT_EQ(field->OffsetAt(BPoint(right - 1, y)), wordStart);
	EXPECT_EQ(field->OffsetAt(BPoint(wordLeft + 1, y)), end);
	EXPECT_EQ(field->OffsetAt(BPoint(left + 1, y)), 0);
	fWindow->Unlock();
}
