/*
 * Drives a menu bar, its menus and a menu field with clicks and keys sent through a headless
 * server, then checks which commands reach the window. The fixture builds and shows the same bar
 * for its tests, which follow one cycle: send input, let WaitForIdle settle the work it caused,
 * then look at open menus, selection and collected commands. The bar's layout is read under the
 * window's lock, and the lock is released before input is sent. The mark test works on bare menus
 * without a window, and the pop-up test builds its own window.
 */
#include <gtest/gtest.h>

#include <string>

#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <PopUpMenu.h>

#include "ControlTestWindow.h"

namespace {

// The viewer's kind of bar: two titled menus, plain items between them.
class MenuTest : public testing::Test {
protected:
	// The tests address items by the order of the AddItem calls here: 0 File, 1 Back, 2 Next, 3
	// Options on the bar. A separator takes an index too, so Quit is item 3 of File, not 2.
	// Inserting an item shifts the indexes and the expected dumps.
	void SetUp() override
	{
		fServer = TestServer();
		ASSERT_NE(fServer, nullptr);
		fWindow = new ControlTestWindow(BRect(100, 100, 739, 579));
		fBar = new BMenuBar(fWindow->Bounds(), "menu_bar");
		fFile = new BMenu("File");
		fFile->AddItem(new BMenuItem("Open\xE2\x80\xA6", new BMessage('MFop'), 'O'));
		fFile->AddItem(new BMenuItem("Save As", new BMessage('MFsa'), 'S'));
		fFile->AddSeparatorItem();
		fFile->AddItem(new BMenuItem("Quit", new BMessage('MFqu'), 'Q'));
		fBar->AddItem(fFile);
		fBack = new BMenuItem("Back", new BMessage('MNbk'));
		fBar->AddItem(fBack);
		fBack->SetEnabled(false);
		fBar->AddItem(new BMenuItem("Next", new BMessage('MNne')));
		fOptions = new BMenu("Options");
		fOptions->AddItem(new BMenuItem("Scale to Fit", new BMessage('MOsc'), 'L'));
		fAspect = new BMenuItem("Maintain aspect", new BMessage('MOas'), 'A');
		fOptions->AddItem(fAspect);
		fAspect->SetEnabled(false);
		fOptions->AddItem(new BMenuItem("Remove Image", new BMessage('MSri'), '-'));
		fBar->AddItem(fOptions);
		fWindow->AddChild(fBar);
		fWindow->Show();
		// The tests click at item frames, so the window must be up and its first work finished
		// before they ask for one.
		ASSERT_TRUE(fServer->WaitForIdle());
	}

	void TearDown() override
	{
		fWindow->Close();
		// Lets the work that closing starts come to an end before the next test begins.
		fServer->WaitForIdle();
	}

	// An item's frame is in the bar's coordinates. The bar is a direct child of the window, so one
	// ConvertToParent gives the window coordinates that Click is used with here.
	BPoint TitleCenter(int32 index)
	{
		fWindow->Lock();
		BRect frame = fBar->ItemAt(index)->Frame();
		BPoint where = fBar->ConvertToParent(Middle(frame));
		fWindow->Unlock();
		return where;
	}

	// Clicks the title and returns the window the menu opened in.
	BWindow* OpenByClick(int32 index, BMenu* menu)
	{
		fServer->Click(fWindow, TitleCenter(index));
		// EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
		// value. Callers that use the window therefore check it for null themselves.
		EXPECT_TRUE(fServer->WaitForIdle());
		EXPECT_TRUE(menu->IsOpen());
		return menu->MenuWindow();
	}

	HeadlessServer* fServer = nullptr;
	ControlTestWindow* fWindow = nullptr;
	BMenuBar* fBar = nullptr;
	BMenu* fFile = nullptr;
	BMenu* fOptions = nullptr;
	BMenuItem* fBack = nullptr;
	BMenuItem* fAspect = nullptr;
};

} // namespace

TEST_F(MenuTest, BarAndMenuLayoutAsText)
{
	fWindow->Lock();
	EXPECT_EQ(fBar->DumpLayout(false),
		"0 \"File\" submenu\n"
		"1 \"Back\" disabled\n"
		"2 \"Next\"\n"
		"3 \"Options\" submenu\n");
	// The separator is listed with an index of its own, and the UTF-8 ellipsis in the label comes
	// through unchanged.
	EXPECT_EQ(fFile->DumpLayout(false),
		"0 \"Open\xE2\x80\xA6\" Ctrl+O\n"
		"1 \"Save As\" Ctrl+S\n"
		"2 ---\n"
		"3 \"Quit\" Ctrl+Q\n");
	EXPECT_EQ(fOptions->DumpLayout(false),
		"0 \"Scale to Fit\" Ctrl+L\n"
		"1 \"Maintain aspect\" Ctrl+A disabled\n"
		"2 \"Remove Image\" Ctrl+-\n");

	// The bar fits its font's height and keeps the window's width; its
	// titles sit side by side, the menu's items one under another.
	BRect bar = fBar->Bounds();
	// A range, because the height follows from the font in use.
	EXPECT_GE(bar.Height(), 17);
	EXPECT_LE(bar.Height(), 23);
	EXPECT_EQ(bar.Width(), fWindow->Bounds().Width());
	for (int32 i = 1; i < fBar->CountItems(); i++) {
		BRect left = fBar->ItemAt(i - 1)->Frame();
		BRect right = fBar->ItemAt(i)->Frame();
		// A BRect includes its right and bottom edges, so neighbours touch without overlap when
		// the next one starts one further: a title that ends at 30 is followed by one that starts
		// at 31.
		EXPECT_EQ(right.left, left.right + 1);
		EXPECT_EQ(right.top, left.top);
	}
	float width, height;
	fFile->GetPreferredSize(&width, &height);
	for (int32 i = 1; i < fFile->CountItems(); i++) {
		BRect above = fFile->ItemAt(i - 1)->Frame();
		BRect below = fFile->ItemAt(i)->Frame();
		EXPECT_EQ(below.top, above.bottom + 1);
		EXPECT_EQ(below.left, above.left);
		EXPECT_EQ(below.right, above.right);
	}
	// Item 3 is the last one, so if it ends within the preferred height, the whole column fits.
	EXPECT_LE(fFile->ItemAt(3)->Frame().bottom, height);
	// Room for the widest label and its shortcut.
	EXPECT_GT(width, be_plain_font->StringWidth("Save As") + be_plain_font->StringWidth("Ctrl+S"));
	// Nothing in SetUp names the key menu bar; adding the bar to the window is enough.
	EXPECT_EQ(fWindow->KeyMenuBar(), fBar);
	fWindow->Unlock();
}

TEST_F(MenuTest, ClickOpensMenuBelowTitleAndChoosesItem)
{
	BWindow* menuWindow = OpenByClick(0, fFile);
	ASSERT_NE(menuWindow, nullptr);
	fWindow->Lock();
	// The menu should start at the title's left edge, on the first row under the bar: bottom is
	// still part of the bar, hence the + 1. Window frames are in screen coordinates, so the point
	// is converted as well.
	BPoint below = fBar->ConvertToScreen(BPoint(fBar->ItemAt(0)->Frame().left, fBar->Bounds().bottom + 1));
	fWindow->Unlock();
	EXPECT_EQ(menuWindow->Frame().LeftTop(), below);
	EXPECT_EQ(menuWindow->Look(), B_NO_BORDER_WINDOW_LOOK);

	// The item's frame serves as a point in the menu's window without conversion, which holds as
	// long as the menu sits at that window's origin.
	fServer->Click(menuWindow, Middle(fFile->ItemAt(1)->Frame()));
	ASSERT_TRUE(fServer->WaitForIdle());
	EXPECT_EQ(fWindow->Commands(), std::vector<uint32>{'MFsa'});
	EXPECT_FALSE(fFile->IsOpen());
	BMessage sent = fWindow->LastMessage();
	// The delivered message names the item that sent it, so a receiver can tell apart items that
	// share a command.
	void* source = nullptr;
	EXPECT_EQ(sent.FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, fFile->ItemAt(1));

	// The menu opens again after it closed, and a second click on its
	// title closes it without a choice.
	OpenByClick(0, fFile);
	fServer->Click(fWindow, TitleCenter(0));
	ASSERT_TRUE(fServer->WaitForIdle());
	EXPECT_FALSE(fFile->IsOpen());
	// Still the one command from the choice above, as the list was not cleared in between.
	EXPECT_EQ(fWindow->Commands().size(), 1u);
}

TEST_F(MenuTest, PlainBarItemIsInvokedByAClick)
{
	fServer->Click(fWindow, TitleCenter(2));
	ASSERT_TRUE(fServer->WaitForIdle());
	EXPECT_EQ(fWindow->Commands(), std::vector<uint32>{'MNne'});
}

// Tries three ways to reach a disabled item and checks the command list only after the last one,
// since a command from any of them would still be there.
TEST_F(MenuTest, DisabledItemsAreNeverInvoked)
{
	// A disabled item on the bar, in an open menu, and by its shortcut.
	fServer->Click(fWindow, TitleCenter(1));
	ASSERT_TRUE(fServer->WaitForIdle());

	BWindow* menuWindow = OpenByClick(3, fOptions);
	ASSERT_NE(menuWindow, nullptr);
	fServer->Click(menuWindow, Middle(fAspect->Frame()));
	ASSERT_TRUE(fServer->WaitForIdle());
	// Closes the menu first, so that the shortcut that follows is tried with no menu open.
	fServer->TypeKey(fWindow, "\x1b", 0);
	ASSERT_TRUE(fServer->WaitForIdle());
	fServer->TypeKey(fWindow, "a", B_COMMAND_KEY);
	ASSERT_TRUE(fServer->WaitForIdle());

	EXPECT_TRUE(fWindow->Commands().empty());
	EXPECT_EQ(fAspect->Invoke(), B_NOT_ALLOWED);

	fWindow->Lock();
	// The same key now has to work. This shows that the silence before came from the disabled
	// state and not from a key that never arrived.
	fAspect->SetEnabled(true);
	fWindow->Unlock();
	fServer->TypeKey(fWindow, "a", B_COMMAND_KEY);
	ASSERT_TRUE(fServer->WaitForIdle());
	EXPECT_EQ(fWindow->Commands(), std::vector<uint32>{'MOas'});
}

TEST_F(MenuTest, CtrlLetterInvokesWhileMenusAreClosed)
{
	struct Case {
		const char* key;
		uint32 modifiers;
		uint32 expected;
	};
	// Shift and Control held in addition to the command key don't prevent a match, and "O" finds
	// the same item as "o". The minus shows that a shortcut need not be a letter.
	const Case cases[] = {
		{"o", B_COMMAND_KEY, 'MFop'},
		{"O", B_COMMAND_KEY | B_SHIFT_KEY, 'MFop'},
		{"l", B_COMMAND_KEY | B_CONTROL_KEY, 'MOsc'},
		{"-", B_COMMAND_KEY, 'MSri'},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.key);
		// Commands pile up in the window, so each round starts with an empty list.
		fWindow->ClearCommands();
		fServer->TypeKey(fWindow, c.key, c.modifiers);
		ASSERT_TRUE(fServer->WaitForIdle());
		EXPECT_EQ(fWindow->Commands(), std::vector<uint32>{c.expected});
	}
	// Without Ctrl the letter is only a key.
	fWindow->ClearCommands();
	fServer->TypeKey(fWindow, "o", 0);
	ASSERT_TRUE(fServer->WaitForIdle());
	EXPECT_TRUE(fWindow->Commands().empty());
	EXPECT_FALSE(fFile->IsOpen());
}

TEST_F(MenuTest, KeysMoveAndChooseInAnOpenMenu)
{
	// Down skips the disabled item and the separator, Up wraps around.
	OpenByClick(3, fOptions);
	// Options has item 1 disabled. From no selection the first key selects 0 and the second passes
	// over 1 to reach 2. The next Down wraps to 0, and the Up after it wraps back to 2.
	fServer->TypeKey(fWindow, "\x1f", 0);
	fServer->TypeKey(fWindow, "\x1f", 0);
	ASSERT_TRUE(fServer->WaitForIdle());
	EXPECT_EQ(fOptions->Selection(), 2);
	fServer->TypeKey(fWindow, "\x1f", 0);
	fServer->TypeKey(fWindow, "\x1e", 0);
	ASSERT_TRUE(fServer->WaitForIdle());
	EXPECT_EQ(fOptions->Selection(), 2);
	fServer->TypeKey(fWindow, "\n", 0);
	ASSERT_TRUE(fServer->WaitForIdle());
	EXPECT_EQ(fWindow->Commands(), std::vector<uint32>{'MSri'});
	EXPECT_FALSE(fOptions->IsOpen());

	// Escape closes without a choice, and the keys then reach the view
	// that had them before.
	BView* focus = new BView(BRect(0, 100, 100, 200), "focus", B_FOLLOW_NONE, B_NAVIGABLE);
	// The window's thread is already running, so the view tree and the focus are changed under its
	// lock.
	fWindow->Lock();
	fWindow->AddChild(focus);
	focus->MakeFocus(true);
	fWindow->Unlock();
	OpenByClick(0, fFile);
	fServer->TypeKey(fWindow, "\x1f", 0);
	fServer->TypeKey(fWindow, "\x1b", 0);
	ASSERT_TRUE(fServer->WaitForIdle());
	EXPECT_FALSE(fFile->IsOpen());
	// Down had selected an item, yet Escape drops that selection; the one command is the earlier
	// MSri.
	EXPECT_EQ(fWindow->Commands().size(), 1u);
	fWindow->Lock();
	EXPECT_EQ(fWindow->CurrentFocus(), focus);
	fWindow->Unlock();

	// The keys also work when typed into the menu's own window.
	BWindow* menuWindow = OpenByClick(0, fFile);
	ASSERT_NE(menuWindow, nullptr);
	// The first Down selects item 0, so Enter adds MFop behind the MSri already collected.
	fServer->TypeKey(menuWindow, "\x1f", 0);
	fServer->TypeKey(menuWindow, "\n", 0);
	ASSERT_TRUE(fServer->WaitForIdle());
	EXPECT_EQ(fWindow->Commands(), (std::vector<uint32>{'MSri', 'MFop'}));
}

TEST_F(MenuTest, ClickElsewhereClosesTheMenu)
{
	OpenByClick(0, fFile);
	// The window covers 640 by 480 pixels and the bar only its top rows, so this point lies inside
	// the window but outside both the bar and the File menu's title.
	fServer->Click(fWindow, BPoint(300, 300));
	ASSERT_TRUE(fServer->WaitForIdle());
	EXPECT_FALSE(fFile->IsOpen());
	EXPECT_TRUE(fWindow->Commands().empty());
}

TEST_F(MenuTest, ItemTargetsAndLabels)
{
	// An item with its own target sends there; the others go to the
	// bar's window. Labels change in place.
	ControlTestWindow* other = new ControlTestWindow();
	other->Show();
	fWindow->Lock();
	fFile->ItemAt(0)->SetTarget(other);
	fFile->ItemAt(1)->SetLabel("Save As\xE2\x80\xA6");
	fWindow->Unlock();
	EXPECT_EQ(fFile->FindItem("Save As\xE2\x80\xA6"), fFile->ItemAt(1));
	// The search by command goes down into submenus: the bar itself holds no MOsc, its Options
	// menu does.
	EXPECT_EQ(fBar->FindItem('MOsc'), fOptions->ItemAt(0));
	EXPECT_EQ(fBar->FindItem("nothing"), nullptr);
	EXPECT_EQ(fFile->Superitem(), fBar->ItemAt(0));
	EXPECT_EQ(fFile->Supermenu(), fBar);

	// Both keys go to the same window; only the item's target decides where the message ends up.
	fServer->TypeKey(fWindow, "o", B_COMMAND_KEY);
	fServer->TypeKey(fWindow, "s", B_COMMAND_KEY);
	ASSERT_TRUE(fServer->WaitForIdle());
	EXPECT_EQ(other->Commands(), std::vector<uint32>{'MFop'});
	EXPECT_EQ(fWindow->Commands(), std::vector<uint32>{'MFsa'});
	// TearDown closes only the fixture's window, so this one is closed here; the wait in TearDown
	// follows it.
	other->Close();
}

TEST(MenuMarks, RadioModeKeepsOneMark)
{
	BMenu menu("m");
	BMenuItem* a = new BMenuItem("A", new BMessage('a'));
	BMenuItem* b = new BMenuItem("B", new BMessage('b'));
	BMenuItem* c = new BMenuItem("C", new BMessage('c'));
	menu.AddItem(a);
	menu.AddItem(b);
	menu.AddItem(c);
	// Outside radio mode marks are independent. Both a and c stay marked, and FindMarked returns
	// the first in menu order.
	a->SetMarked(true);
	c->SetMarked(true);
	EXPECT_TRUE(a->IsMarked());
	EXPECT_EQ(menu.FindMarked(), a);

	// Turning the mode on clears c and leaves a, and marking b then clears a, so both are unmarked
	// below.
	menu.SetRadioMode(true);
	b->SetMarked(true);
	EXPECT_EQ(menu.FindMarked(), b);
	EXPECT_FALSE(a->IsMarked());
	EXPECT_FALSE(c->IsMarked());

	// Turning radio mode on keeps only the first mark.
	BMenu loose("loose");
	BMenuItem* x = new BMenuItem("X", nullptr);
	BMenuItem* y = new BMenuItem("Y", nullptr);
	loose.AddItem(x);
	loose.AddItem(y);
	x->SetMarked(true);
	y->SetMarked(true);
	loose.SetRadioMode(true);
	EXPECT_TRUE(x->IsMarked());
	EXPECT_FALSE(y->IsMarked());

	// Removing hands the item back; the menu no longer knows it.
	EXPECT_TRUE(menu.RemoveItem(b));
	EXPECT_EQ(b->Menu(), nullptr);
	// The mark leaves with b; no remaining item takes it over.
	EXPECT_EQ(menu.FindMarked(), nullptr);
	EXPECT_EQ(menu.CountItems(), 2);
	// Once removed, the item is out of reach of the menu's destructor, so it has to be deleted
	// here.
	delete b;
}

namespace {

// An item that carries data of its own, as the save panel's items do.
class TaggedItem : public BMenuItem {
public:
	// Every tagged item sends the same command, so the receiver learns which one was chosen from
	// the tag of the marked item.
	TaggedItem(const char* label, uint32 tag) : BMenuItem(label, new BMessage('sfpf')), fTag(tag) {}
	uint32 fTag;
};

} // namespace

TEST(MenuFieldTest, PopUpShowsMarkedLabelAndChoosesByClick)
{
	HeadlessServer* server = TestServer();
	ControlTestWindow* window = new ControlTestWindow();
	BPopUpMenu* popup = new BPopUpMenu("FormatPopUpMenu");
	popup->AddItem(new TaggedItem("PNG image", 2));
	popup->AddItem(new TaggedItem("JPEG image", 1));
	popup->AddItem(new TaggedItem("TIFF image", 6));
	popup->ItemAt(0)->SetMarked(true);
	EXPECT_TRUE(popup->IsRadioMode());
	EXPECT_TRUE(popup->IsLabelFromMarked());

	// The frame is only 10 high. The field must still come out at least as tall as the bar inside
	// it, which is checked below.
	BMenuField* field = new BMenuField(BRect(10, 10, 290, 20), "FormatMenuField", "Format:", popup);
	field->SetDivider(be_plain_font->StringWidth("Format:") + 7);
	window->Panel()->AddChild(field);
	window->Show();
	ASSERT_TRUE(server->WaitForIdle());

	window->Lock();
	BMenuBar* bar = field->MenuBar();
	EXPECT_EQ(field->Menu(), popup);
	EXPECT_STREQ(bar->ItemAt(0)->Label(), "PNG image");
	// The bar's frame is in the field's coordinates, as is the divider, so the two compare
	// directly.
	EXPECT_EQ(bar->Frame().left, field->Divider());
	EXPECT_GE(field->Bounds().Height(), bar->Bounds().Height());
	// The field's bar is not the window's key menu bar.
	EXPECT_EQ(window->KeyMenuBar(), nullptr);
	// The field sits in a panel and not directly in the window, so the point goes through screen
	// coordinates instead of a single ConvertToParent.
	BPoint button = bar->ConvertToScreen(Middle(bar->Bounds()));
	window->Unlock();
	window->ConvertFromScreen(&button);

	server->Click(window, button);
	ASSERT_TRUE(server->WaitForIdle());
	ASSERT_TRUE(popup->IsOpen());
	server->Click(popup->MenuWindow(), Middle(popup->ItemAt(2)->Frame()));
	ASSERT_TRUE(server->WaitForIdle());

	EXPECT_FALSE(popup->IsOpen());
	EXPECT_EQ(window->Commands(), std::vector<uint32>{'sfpf'});
	TaggedItem* marked = dynamic_cast<TaggedItem*>(popup->FindMarked());
	ASSERT_NE(marked, nullptr);
	// Item 2 was clicked, and its tag is 6. In radio mode the choice also moves the mark away from
	// item 0.
	EXPECT_EQ(marked->fTag, 6u);
	EXPECT_FALSE(popup->ItemAt(0)->IsMarked());
	window->Lock();
	// The bar's label follows the mark.
	EXPECT_STREQ(bar->ItemAt(0)->Label(), "TIFF image");
	window->Unlock();
	window->Close();
	server->WaitForIdle();
}

TEST_F(MenuTest, WindowGoesAwayWithItsMenuOpen)
{
	// The open menu's window must give the menu back and not touch it once
	// the bar that owns it is deleted (TearDown closes the window).
	BWindow* menuWindow = OpenByClick(0, fFile);
	ASSERT_NE(menuWindow, nullptr);
	// Moves the selection as well, so the window closes with a menu that is in use and not merely
	// open.
	fServer->TypeKey(menuWindow, "\x1f", 0);
	ASSERT_TRUE(fServer->WaitForIdle());
}
