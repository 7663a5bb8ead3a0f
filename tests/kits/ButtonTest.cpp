/*
 * Drives controls in a shown window through a headless server. The tests add their views to the
 * window's panel, inject clicks, drags or keys, and compare the command codes the window gathered,
 * the controls' values or the recorded drawing operations. The server is left to go idle before
 * results are read, and views are touched under the window's lock once it is shown.
 */
#include <gtest/gtest.h>

#include <Button.h>
#include <CheckBox.h>
#include <StringView.h>

#include "ControlTestWindow.h"

namespace {

// Goes through screen coordinates, so the point is right in window coordinates however deeply the
// view is nested or offset.
BPoint CenterOf(BWindow* window, BView* view)
{
	window->Lock();
	BPoint where = window->ConvertFromScreen(view->ConvertToScreen(Middle(view->Bounds())));
	window->Unlock();
	return where;
}

} // namespace

TEST(ButtonTest, ClicksAndTheDefaultButton)
{
	HeadlessServer* server = TestServer();
	ASSERT_NE(server, nullptr);
	ControlTestWindow* window = new ControlTestWindow();
	BButton* ok = new BButton(BRect(10, 35, 100, 55), "OK", "OK", new BMessage('BTok'));
	BButton* off = new BButton(BRect(110, 35, 200, 55), "Off", "Off", new BMessage('BTof'));
	window->Panel()->AddChild(ok);
	window->Panel()->AddChild(off);
	off->SetEnabled(false);
	window->Show();
	ASSERT_TRUE(server->WaitForIdle());

	server->Click(window, CenterOf(window, ok));
	server->Click(window, CenterOf(window, off));
	// Pressed on the button but released outside: no click.
	server->Drag(window, CenterOf(window, ok), BPoint(300, 200));
	ASSERT_TRUE(server->WaitForIdle());
	// Three gestures leave one entry: neither the disabled button nor the press released outside
	// may add its own.
	EXPECT_EQ(window->Commands(), std::vector<uint32>{'BTok'});

	// Enter reaches a button only once it is the default one.
	window->ClearCommands();
	server->TypeKey(window, "\n", 0);
	ASSERT_TRUE(server->WaitForIdle());
	EXPECT_TRUE(window->Commands().empty());
	window->Lock();
	ok->MakeDefault(true);
	EXPECT_TRUE(ok->IsDefault());
	EXPECT_EQ(window->DefaultButton(), ok);
	window->Unlock();
	server->TypeKey(window, "\n", 0);
	ASSERT_TRUE(server->WaitForIdle());
	EXPECT_EQ(window->Commands(), std::vector<uint32>{'BTok'});
	int32 value = -1;
	void* source = nullptr;
	// The source pointer ties the message to this very button; for "be:value" only its presence is
	// checked.
	BMessage sent = window->LastMessage();
	EXPECT_EQ(sent.FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, ok);
	EXPECT_EQ(sent.FindInt32("be:value", &value), B_OK);
	// A closed BWindow deletes itself, so the pointer is not used after this.
	window->Close();
	server->WaitForIdle();
}

TEST(ButtonTest, CheckBoxSendsItsMessageOnEveryClick)
{
	HeadlessServer* server = TestServer();
	ControlTestWindow* window = new ControlTestWindow();
	BCheckBox* box = new BCheckBox(BRect(10, 60, 100, 90), "Random", "Random", new BMessage('CKrn'));
	window->Panel()->AddChild(box);
	window->Show();
	ASSERT_TRUE(server->WaitForIdle());

	server->Click(window, CenterOf(window, box));
	// The first click has to settle here, or the second could switch the box back before its value
	// is read.
	ASSERT_TRUE(server->WaitForIdle());
	window->Lock();
	EXPECT_EQ(box->Value(), B_CONTROL_ON);
	window->Unlock();
	server->Click(window, CenterOf(window, box));
	ASSERT_TRUE(server->WaitForIdle());
	window->Lock();
	EXPECT_EQ(box->Value(), B_CONTROL_OFF);
	// Setting the value by program sends nothing.
	box->SetValue(B_CONTROL_ON);
	window->Unlock();
	// Gives a message wrongly sent by SetValue time to arrive, where it would show as a third
	// entry.
	ASSERT_TRUE(server->WaitForIdle());
	EXPECT_EQ(window->Commands(), (std::vector<uint32>{'CKrn', 'CKrn'}));
	window->Close();
	server->WaitForIdle();
}

TEST(ButtonTest, StringViewDrawsItsTextAligned)
{
	HeadlessServer* server = TestServer();
	ControlTestWindow* window = new ControlTestWindow();
	BStringView* status = new BStringView(BRect(0, 100, 399, 114), "Status Bar", " ",
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
	window->Panel()->AddChild(status);
	window->Show();
	ASSERT_TRUE(server->WaitForIdle());

	window->Lock();
	status->SetText("Width: 639 Height: 479,  File Name: a.png ");
	EXPECT_STREQ(status->Text(), "Width: 639 Height: 479,  File Name: a.png ");
	// Drops what was drawn before the alignment changed, since left-aligned text would fail the
	// check below.
	server->ClearDrawOps(status);
	status->SetAlignment(B_ALIGN_RIGHT);
	window->Unlock();
	ASSERT_TRUE(server->WaitForIdle());
	bool found = false;
	for (const DrawOp& op : server->DrawOps(status)) {
		if (op.kind == DrawOp::DRAW_STRING) {
			found = true;
			// The view spans 0 to 399, so right-aligned text must end between 397 and 401.
			EXPECT_NEAR(op.destination.right, 399, 2);
		}
	}
	// Without this, a view that drew no string would pass the loop unchecked.
	EXPECT_TRUE(found);
	window->Close();
	server->WaitForIdle();
}
