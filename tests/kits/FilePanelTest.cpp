/*
 * Drives open and save file panels through a headless server, with made-up clicks and keys, and
 * checks the folder they show, the messages they send and how their window lays itself out. Each
 * test works in a fresh temporary folder filled by the fixture, and helpers turn view names and
 * file names into points to click. What a panel sends goes to a looper that keeps copies for the
 * test's thread to read. Input is only queued when it is sent, so a test waits for the server to
 * go idle before it looks at the result.
 */
#include <FilePanel.h>

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <Button.h>
#include <Directory.h>
#include <Entry.h>
#include <HeadlessServer.h>
#include <Looper.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <Path.h>
#include <StringView.h>
#include <TextControl.h>
#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Keeps copies of what the panel sends.
class Inbox : public BLooper {
public:
	Inbox() : BLooper("inbox") {}
	void MessageReceived(BMessage* message) override
	{
		// The looper's thread writes here while the test's thread reads through Messages(), so
		// both sides take fLock.
		std::lock_guard<std::mutex> guard(fLock);
		fMessages.push_back(*message);
	}
	// Returns a copy, so a test can index it without the lock. The list is not emptied between
	// steps: a test that causes two messages finds the second at index 1.
	std::vector<BMessage> Messages()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fMessages;
	}

private:
	std::mutex fLock;
	std::vector<BMessage> fMessages;
};

// The folder holds five entries that a panel lists (a.png, b.png, img2.png, img10.png and sub),
// hence the "5 items" in the tests, and one dot file that it must leave out.
class FilePanelTest : public testing::Test {
protected:
	void SetUp() override
	{
		fServer = HeadlessServer::Install();
		ASSERT_NE(fServer, nullptr);
		// mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
		// string literal.
		char pattern[] = "/tmp/lumo-panel-XXXXXX";
		fDir = mkdtemp(pattern);
		// img10.png is there beside img2.png to tell numeric order from plain byte order.
		for (const char* name : {"b.png", "a.png", "img10.png", "img2.png", ".hidden"})
			MakeFile(fDir + "/" + name);
		mkdir((fDir + "/sub").c_str(), 0755);
		MakeFile(fDir + "/sub/inner.png");
		ASSERT_EQ(get_ref_for_path(fDir.c_str(), &fDirRef), B_OK);
		fInbox = new Inbox;
		// Run() starts the looper's thread. From here on the looper is ended with Quit() and not
		// with delete.
		fInbox->Run();
		fTarget = BMessenger(nullptr, fInbox);
	}

	void TearDown() override
	{
		// Quit() needs the looper locked and frees it, so fInbox must not be used or deleted after
		// this.
		if (fInbox->Lock())
			fInbox->Quit();
		std::system(("rm -rf '" + fDir + "'").c_str());
	}

	// Returns void because the ASSERT macros can only be used in such a function. The files stay
	// empty: the tests go by names alone.
	static void MakeFile(const std::string& path)
	{
		int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
		ASSERT_GE(fd, 0);
		close(fd);
	}

	// A timeout marks the test as failed, but ASSERT returns only from this helper; the calling
	// test goes on.
	void Idle() { ASSERT_TRUE(fServer->WaitForIdle(20000000)); }

	// The centre of a view, in its window's coordinates.
	static BPoint CenterOf(BView* view)
	{
		BWindow* window = view->Window();
		window->Lock();
		BRect bounds = view->Bounds();
		BPoint center((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
		// Goes by way of the screen, so the result is right however deeply the view is nested in
		// its window. The view must already be attached to a window.
		BPoint where = window->ConvertFromScreen(view->ConvertToScreen(center));
		window->Unlock();
		return where;
	}

	// Looks below the window's first child and gives null when nothing has that name. Callers such
	// as Text() may already hold the window's lock; a looper's lock can be taken again by the same
	// thread.
	BView* Find(BFilePanel& panel, const char* name)
	{
		BWindow* window = panel.Window();
		window->Lock();
		BView* view = window->ChildAt(0) != nullptr ? window->ChildAt(0)->FindView(name) : nullptr;
		window->Unlock();
		return view;
	}

	// The window point of the row showing `name`, or (-1, -1).
	BPoint RowOf(BFilePanel& panel, const std::string& name)
	{
		// The row number is the name's place in Names(), so a click lands on the right file only
		// while the panel lists its folder in that same order.
		std::vector<std::string> names = Names(panel);
		BView* poses = Find(panel, "PoseView");
		BWindow* window = panel.Window();
		for (size_t i = 0; i < names.size(); i++) {
			if (names[i] != name)
				continue;
			window->Lock();
			// Rows are 18 high and 9 is the middle of one: img10.png, at index 3, is clicked at y
			// = 3 * 18 + 9 = 63.
			BPoint inView(40, i * 18 + 9);
			BPoint where = window->ConvertFromScreen(poses->ConvertToScreen(inView));
			window->Unlock();
			return where;
		}
		return BPoint(-1, -1);
	}

	// The rows the panel should show: its folder in GetNextRef order,
	// without dot files.
	std::vector<std::string> Names(BFilePanel& panel)
	{
		// Reads the folder itself and not the window, so it also tells which folder the panel says
		// it is in.
		entry_ref here;
		panel.GetPanelDirectory(&here);
		BDirectory directory(&here);
		std::vector<std::string> names;
		entry_ref ref;
		while (directory.GetNextRef(&ref) == B_OK) {
			if (ref.name[0] != '.')
				names.push_back(ref.name);
		}
		return names;
	}

	std::string Text(BFilePanel& panel, const char* name)
	{
		BWindow* window = panel.Window();
		window->Lock();
		// The cast is not checked: the name must be that of a BStringView, such as "CountVw" or
		// "StatusVw".
		std::string text = static_cast<BStringView*>(Find(panel, name))->Text();
		window->Unlock();
		return text;
	}

	// Clicks with modifier keys held, as the display would report it.
	void ClickWith(BWindow* window, BPoint where, uint32 modifiers)
	{
		// Posts the press and the release straight to the window's queue, as the clicks made
		// through the server are given no modifiers here. Nothing has been handled yet when this
		// returns, so call Idle() before checking.
		BMessage down(B_MOUSE_DOWN);
		down.AddInt64("when", system_time());
		down.AddPoint("where", where);
		down.AddInt32("buttons", 1);
		down.AddInt32("modifiers", static_cast<int32>(modifiers));
		down.AddInt32("clicks", 1);
		window->PostMessage(&down);
		BMessage up(B_MOUSE_UP);
		up.AddInt64("when", system_time());
		up.AddPoint("where", where);
		up.AddInt32("buttons", 0);
		up.AddInt32("modifiers", static_cast<int32>(modifiers));
		window->PostMessage(&up);
	}

	void DoubleClick(BWindow* window, BPoint where)
	{
		// Two clicks at the same point, the last argument being the click count: 1 for the first,
		// 2 for the one that makes it a double click.
		fServer->Click(window, where, 1, 1);
		fServer->Click(window, where, 1, 2);
	}

	// Idle() alone may return before the alert is up, so this looks again every 2 ms for up to 20
	// seconds, then gives null. It returns the first alert found, so an earlier one must be
	// answered and gone before waiting for the next.
	BAlert* WaitForAlert()
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (std::chrono::steady_clock::now() < deadline) {
			Idle();
			for (BWindow* window : fServer->Windows()) {
				if (BAlert* alert = dynamic_cast<BAlert*>(window))
					return alert;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return nullptr;
	}

	HeadlessServer* fServer = nullptr;
	std::string fDir;
	entry_ref fDirRef;
	// Owned by its own thread once it runs; TearDown ends it with Quit().
	Inbox* fInbox = nullptr;
	BMessenger fTarget;
};

}  // namespace

TEST_F(FilePanelTest, WindowHoldsTheNamedViews)
{
	// Neither panel is shown in this test: the window and its views exist as soon as the panel is
	// made, so they can be looked up at once.
	BFilePanel open(B_OPEN_PANEL, &fTarget, &fDirRef);
	BFilePanel save(B_SAVE_PANEL, &fTarget, &fDirRef);
	for (const char* name : {"PoseView", "VScrollBar", "HScrollBar", "CountVw", "default button",
			 "cancel button", "ParentButton", "DirMenuField"}) {
		EXPECT_NE(Find(open, name), nullptr) << name;
		EXPECT_NE(Find(save, name), nullptr) << name;
	}
	// Only a save panel has a field for the name.
	EXPECT_EQ(Find(open, "text view"), nullptr);
	ASSERT_NE(dynamic_cast<BTextControl*>(Find(save, "text view")), nullptr);
	EXPECT_STREQ(static_cast<BButton*>(Find(open, "default button"))->Label(), "Open");
	EXPECT_STREQ(static_cast<BButton*>(Find(save, "default button"))->Label(), "Save");
	EXPECT_STREQ(static_cast<BButton*>(Find(save, "cancel button"))->Label(), "Cancel");
	// Dot files are not listed.
	EXPECT_EQ(Text(open, "CountVw"), "5 items");
	EXPECT_FALSE(open.IsShowing());
}

TEST_F(FilePanelTest, OpenBrowsesIntoAFolderAndOutAndSendsTheChosenRefs)
{
	BFilePanel panel(B_OPEN_PANEL, &fTarget, &fDirRef);
	panel.Show();
	Idle();
	ASSERT_TRUE(panel.IsShowing());
	BWindow* window = panel.Window();
	// Digits are compared as numbers, so 2 comes before 10; byte order would put img10.png first.
	ASSERT_EQ(Names(panel),
		(std::vector<std::string>{"a.png", "b.png", "img2.png", "img10.png", "sub"}));

	DoubleClick(window, RowOf(panel, "sub"));
	Idle();
	entry_ref here;
	panel.GetPanelDirectory(&here);
	EXPECT_STREQ(here.name, "sub");
	EXPECT_EQ(Text(panel, "CountVw"), "1 item");

	fServer->Click(window, CenterOf(Find(panel, "ParentButton")));
	Idle();
	panel.GetPanelDirectory(&here);
	EXPECT_EQ(here, fDirRef);
	EXPECT_EQ(Text(panel, "CountVw"), "5 items");

	// a.png, Ctrl adds img10.png, Shift extends from there to b.png.
	fServer->Click(window, RowOf(panel, "a.png"));
	// No wait is needed after the click before this one: the window takes its events in the order
	// they were queued.
	ClickWith(window, RowOf(panel, "img10.png"), B_COMMAND_KEY);
	Idle();
	// GetNextSelectedRef() walks through the selection one ref a call; Rewind() starts that walk
	// from the beginning.
	panel.Rewind();
	std::vector<std::string> selected;
	entry_ref ref;
	while (panel.GetNextSelectedRef(&ref) == B_OK)
		selected.push_back(ref.name);
	EXPECT_EQ(selected, (std::vector<std::string>{"a.png", "img10.png"}));
	ClickWith(window, RowOf(panel, "b.png"), B_SHIFT_KEY);
	Idle();

	fServer->Click(window, CenterOf(Find(panel, "default button")));
	Idle();
	std::vector<BMessage> messages = fInbox->Messages();
	ASSERT_EQ(messages.size(), 1u);
	// The panel was given no message of its own, so the refs come under the default code.
	EXPECT_EQ(messages[0].what, uint32(B_REFS_RECEIVED));
	std::vector<std::string> names;
	// All the chosen files come in one message, as several "refs" entries; FindRef fails past the
	// last one, which ends the loop.
	for (int32 i = 0; messages[0].FindRef("refs", i, &ref) == B_OK; i++) {
		names.push_back(ref.name);
		// A ref holds the full path of the folder it is in, which here is fDirRef's own folder
		// path joined with its name.
		EXPECT_EQ(ref.directory_path, fDirRef.directory_path + "/" + fDirRef.name);
	}
	// The Shift click took rows 1 to 3, from b.png to the anchor img10.png, and dropped a.png in
	// row 0, which the first click had selected.
	EXPECT_EQ(names, (std::vector<std::string>{"b.png", "img2.png", "img10.png"}));
	EXPECT_FALSE(panel.IsShowing());  // hidden when done
}

TEST_F(FilePanelTest, SingleSelectionAndADoubleClickedFile)
{
	BMessage message('opnd');
	// The false turns multiple selection off, and the message given takes the place of the default
	// one, so the refs arrive under 'opnd'.
	BFilePanel panel(B_OPEN_PANEL, &fTarget, &fDirRef, 0, false, &message);
	panel.Show();
	Idle();
	BWindow* window = panel.Window();
	fServer->Click(window, RowOf(panel, "a.png"));
	ClickWith(window, RowOf(panel, "b.png"), B_COMMAND_KEY);
	Idle();
	// A double click on a file sends it at once, without the default button.
	DoubleClick(window, RowOf(panel, "img2.png"));
	Idle();
	std::vector<BMessage> messages = fInbox->Messages();
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_EQ(messages[0].what, uint32('opnd'));
	type_code type;
	int32 count;
	ASSERT_EQ(messages[0].GetInfo("refs", &type, &count), B_OK);
	EXPECT_EQ(count, 1);
	entry_ref ref;
	messages[0].FindRef("refs", &ref);
	EXPECT_STREQ(ref.name, "img2.png");
}

TEST_F(FilePanelTest, SaveSendsTheMessageWithFolderAndName)
{
	BMessage message('sfpl');
	uint32 id = 7;
	// A field of the caller's own, which must come back beside the "directory" and "name" that the
	// panel adds. Only its presence is checked below, not its value.
	message.AddData("translator_id", B_RAW_TYPE, &id, 4);
	BFilePanel panel(B_SAVE_PANEL, &fTarget, &fDirRef, 0, false, &message);
	message.what = 'chgd';  // the panel keeps its own copy
	panel.Show();
	Idle();
	BWindow* window = panel.Window();
	// Nothing is clicked first: the name field has the keyboard as soon as a save panel is shown.
	fServer->TypeKey(window, "n");
	fServer->TypeKey(window, "e");
	fServer->TypeKey(window, "w");
	Idle();
	// Enter in the name field does what the Save button does.
	fServer->TypeKey(window, "\n");
	Idle();
	std::vector<BMessage> messages = fInbox->Messages();
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_EQ(messages[0].what, uint32('sfpl'));
	entry_ref directory;
	ASSERT_EQ(messages[0].FindRef("directory", &directory), B_OK);
	EXPECT_EQ(directory, fDirRef);
	EXPECT_STREQ(messages[0].GetString("name", ""), "new");
	const void* data;
	ssize_t size;
	EXPECT_EQ(messages[0].FindData("translator_id", B_RAW_TYPE, &data, &size), B_OK);
	EXPECT_FALSE(panel.IsShowing());
}

TEST_F(FilePanelTest, SaveRefusesEmptyNamesAndSlashes)
{
	BFilePanel panel(B_SAVE_PANEL, &fTarget, &fDirRef);
	panel.Show();
	Idle();
	BWindow* window = panel.Window();
	// Each refused name must leave three signs: no message sent, the panel still up, and a reason
	// in the status line.
	for (const char* name : {"", "a/b"}) {
		panel.SetSaveText(name);
		fServer->Click(window, CenterOf(Find(panel, "default button")));
		Idle();
		EXPECT_TRUE(fInbox->Messages().empty()) << name;
		EXPECT_TRUE(panel.IsShowing()) << name;
		EXPECT_NE(Text(panel, "StatusVw"), "") << name;
	}
}

TEST_F(FilePanelTest, AnExistingNameIsReplacedOnlyWhenTheUserSaysSo)
{
	BFilePanel panel(B_SAVE_PANEL, &fTarget, &fDirRef);
	panel.Show();
	Idle();
	BWindow* window = panel.Window();

	// First answer "Cancel": nothing is sent and the panel stays.
	panel.SetSaveText("a.png");
	// a.png was made by SetUp, so this click brings up the question instead of sending the
	// message.
	fServer->Click(window, CenterOf(Find(panel, "default button")));
	BAlert* alert = WaitForAlert();
	ASSERT_NE(alert, nullptr);
	EXPECT_TRUE(fInbox->Messages().empty());
	// Button 0 of the alert is "Cancel" and button 1 is "Replace".
	fServer->Click(alert, CenterOf(alert->ButtonAt(0)));
	Idle();
	EXPECT_TRUE(fInbox->Messages().empty());
	EXPECT_TRUE(panel.IsShowing());

	// Then "Replace".
	fServer->Click(window, CenterOf(Find(panel, "default button")));
	// The name was left in the field after the first answer, so the same click asks again.
	alert = WaitForAlert();
	ASSERT_NE(alert, nullptr);
	fServer->Click(alert, CenterOf(alert->ButtonAt(1)));
	Idle();
	std::vector<BMessage> messages = fInbox->Messages();
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_EQ(messages[0].what, uint32(B_SAVE_REQUESTED));
	EXPECT_STREQ(messages[0].GetString("name", ""), "a.png");
}

TEST_F(FilePanelTest, CancelHidesAndSaysSo)
{
	BMessage message('sfpl');
	BFilePanel panel(B_SAVE_PANEL, &fTarget, &fDirRef, 0, false, &message);
	panel.Show();
	Idle();
	fServer->Click(panel.Window(), CenterOf(Find(panel, "cancel button")));
	Idle();
	std::vector<BMessage> messages = fInbox->Messages();
	ASSERT_EQ(messages.size(), 1u);
	// The code of the caller's message is replaced by B_CANCEL and handed over as "old_what", so a
	// target with several panels can tell which one was cancelled.
	EXPECT_EQ(messages[0].what, uint32(B_CANCEL));
	EXPECT_EQ(messages[0].GetInt32("old_what", 0), int32('sfpl'));
	EXPECT_FALSE(panel.IsShowing());

	// Closing the window is the same, and the panel can be shown again.
	panel.Show();
	Idle();
	// The window is closed as a user would do it; the panel must only hide it, since it is shown
	// again below.
	fServer->CloseWindow(panel.Window());
	Idle();
	// One message from the Cancel button and one from closing the window.
	EXPECT_EQ(fInbox->Messages().size(), 2u);
	EXPECT_FALSE(panel.IsShowing());
	panel.Show();
	Idle();
	EXPECT_TRUE(panel.IsShowing());
}

TEST_F(FilePanelTest, KeysAndThePathMenu)
{
	BFilePanel panel(B_OPEN_PANEL, &fTarget, &fDirRef);
	panel.Show();
	Idle();
	BWindow* window = panel.Window();
	// Down twice selects the second entry; Enter opens it.
	fServer->TypeKey(window, "\x1f");
	// Nothing is selected at first, so the first Down takes a.png and this one b.png.
	fServer->TypeKey(window, "\x1f");
	fServer->TypeKey(window, "\n");
	Idle();
	std::vector<BMessage> messages = fInbox->Messages();
	ASSERT_EQ(messages.size(), 1u);
	entry_ref ref;
	messages[0].FindRef("refs", &ref);
	EXPECT_STREQ(ref.name, "b.png");

	// The path menu lists the folder and every folder above it.
	panel.Show();
	// Opening b.png hid the panel, so it has to be shown again before its menu is used.
	Idle();
	window->Lock();
	BMenuField* field = dynamic_cast<BMenuField*>(Find(panel, "DirMenuField"));
	ASSERT_NE(field, nullptr);
	BMenu* menu = field->Menu();
	int32 count = menu->CountItems();
	BPath path(fDir.c_str());
	// Starts at 1 for the folder itself and adds one for each slash: "/tmp/lumo-panel-XXXXXX" has
	// two, which makes three items, the folder, "tmp" and "/".
	int32 depth = 1;
	for (const char* p = path.Path(); *p != '\0'; p++)
		depth += *p == '/';
	EXPECT_EQ(count, depth);
	EXPECT_STREQ(menu->ItemAt(0)->Label(), fDirRef.name);
	EXPECT_STREQ(menu->ItemAt(count - 1)->Label(), "/");
	// Item 0 is the folder shown and item 1 the one above it. The panel moves there only once the
	// window is unlocked and has handled the choice, hence the wait before the check.
	menu->ItemAt(1)->Invoke();
	window->Unlock();
	Idle();
	entry_ref here;
	panel.GetPanelDirectory(&here);
	BPath parent;
	path.GetParent(&parent);
	EXPECT_STREQ(BPath(&here).Path(), parent.Path());

	// Escape cancels.
	fServer->TypeKey(window, "\x1b");
	Idle();
	messages = fInbox->Messages();
	// The first message is still the opened b.png; the cancel comes second.
	ASSERT_EQ(messages.size(), 2u);
	EXPECT_EQ(messages[1].what, uint32(B_CANCEL));
}

TEST_F(FilePanelTest, ResizingKeepsButtonsAndNameFieldInTheirCorners)
{
	BFilePanel panel(B_SAVE_PANEL, &fTarget, &fDirRef);
	panel.Show();
	Idle();
	BWindow* window = panel.Window();
	auto measure = [&](const char* name) {
		window->Lock();
		BRect bounds = window->Bounds();
		BRect frame = Find(panel, name)->Frame();
		window->Unlock();
		// Distances to the window's left, right and bottom edges, and the size.
		return std::vector<float>{frame.left, bounds.right - frame.right,
			bounds.bottom - frame.bottom, frame.Width(), frame.Height()};
	};
	// Says which of the five measures must stay the same when the window grows. A view that keeps
	// its distance to both sides must change its width, as "PoseView" does; one that keeps its
	// width and right distance, like the buttons, moves away from the left edge.
	struct Rule {
		const char* name;
		bool keepsLeft, keepsRight, keepsBottom, keepsWidth, keepsHeight;
	} rules[] = {
		{"default button", false, true, true, true, true},
		{"cancel button", false, true, true, true, true},
		{"text view", true, false, true, true, true},
		{"PoseView", true, true, true, false, false},
		{"HScrollBar", true, true, true, false, true},
		{"VScrollBar", false, true, true, true, false},
		{"CountVw", true, false, true, true, true},
	};
	std::vector<std::vector<float>> before;
	// Taken before the resize and in the order of the rules, so that before[i] belongs to
	// rules[i].
	for (const Rule& rule : rules)
		before.push_back(measure(rule.name));
	fServer->ResizeWindow(window, 800, 600);
	Idle();
	for (size_t i = 0; i < std::size(rules); i++) {
		const Rule& rule = rules[i];
		std::vector<float> after = measure(rule.name);
		bool keeps[] = {rule.keepsLeft, rule.keepsRight, rule.keepsBottom, rule.keepsWidth,
			rule.keepsHeight};
		for (int k = 0; k < 5; k++) {
			// A measure that is not kept has to change, so the new size must differ from the
			// panel's first one in both width and height.
			if (keeps[k])
				EXPECT_EQ(after[k], before[i][k]) << rule.name << " measure " << k;
			else
				EXPECT_NE(after[k], before[i][k]) << rule.name << " measure " << k;
		}
	}
}

TEST_F(FilePanelTest, QuittingTheApplicationTakesThePanelWindowAlong)
{
	std::vector<std::string> args = {"/usr/bin/lumoview"};
	char* argv[] = {args[0].data()};
	// Set before the application object is made.
	BApplication::SetCommandLine(1, argv);
	BApplication* app = new BApplication("application/x-vnd.Lumo.PanelTest");
	BFilePanel* shown = new BFilePanel(B_OPEN_PANEL, nullptr, &fDirRef);
	// This one is never shown, yet its window counts as one of the two below and must go with the
	// application as well.
	BFilePanel* hidden = new BFilePanel(B_SAVE_PANEL, nullptr, &fDirRef);
	shown->Show();
	std::atomic<bool> returned{false};
	// Run() returns only when the application quits, so it gets a thread of its own and the flag
	// tells when it is over.
	std::thread runner([&] {
		app->Run();
		returned = true;
	});
	Idle();
	EXPECT_EQ(app->CountWindows(), 2);
	be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	// The flag is polled against a deadline because join() has none and would wait forever on an
	// application that does not quit.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (!returned && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	ASSERT_TRUE(returned) << "a panel window kept the application from quitting";
	runner.join();
	EXPECT_EQ(app->CountWindows(), 0);
	// The panels outlive their windows safely.
	EXPECT_FALSE(shown->IsShowing());
	// The window is gone by now, so showing the panel again must do no harm.
	shown->Show();
	delete shown;
	delete hidden;
	delete app;
}

// A panel made without a folder opens where the last file the application
// received came from, whichever way it came, and follows the files that
// come while it lives until it is given a folder; with that folder gone it
// opens in the current directory.
TEST_F(FilePanelTest, WithoutAFolderItOpensWhereTheLastReceivedFileIs)
{
	const std::string sub = fDir + "/sub";
	auto refsOf = [](uint32 what, const std::string& path) {
		BMessage message(what);
		entry_ref ref;
		get_ref_for_path(path.c_str(), &ref);
		message.AddRef("refs", &ref);
		return message;
	};
	auto folderOf = [](BFilePanel& panel) {
		entry_ref here;
		panel.GetPanelDirectory(&here);
		return std::string(BPath(&here).Path());
	};
	// The program's name and the option must be passed over: the path in the last argument is the
	// one that counts, and its folder is sub.
	BMessage argv(B_ARGV_RECEIVED);
	for (const std::string& arg : {std::string("lumoview"), std::string("-x"), sub + "/inner.png"})
		argv.AddString("argv", arg.c_str());
	struct Case {
		const char* how;
		BMessage message;
		std::string folder;
	};
	// The expected folders alternate between fDir and sub, so from the second case on an answer
	// left over from the case before would be noticed. A dropped file stands for the folder it is
	// in, a dropped folder for itself.
	const Case cases[] = {
		{"a refs message", refsOf(B_REFS_RECEIVED, fDir + "/b.png"), fDir},
		{"the command line", argv, sub},
		{"a drop", refsOf(B_SIMPLE_DATA, fDir + "/a.png"), fDir},
		{"a folder dropped", refsOf(B_SIMPLE_DATA, sub), sub},
	};
	// Made before any of the messages below arrive, so it has to follow them each time it is
	// shown; the next panel was given a folder and must stay there.
	BFilePanel early(B_OPEN_PANEL, &fTarget);
	BFilePanel placed(B_OPEN_PANEL, &fTarget, &fDirRef);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.how);
		// The messages go to a plain looper, as this test has no application object. The cast is
		// there because PostMessage takes a pointer to a message that is not const.
		fInbox->PostMessage(const_cast<BMessage*>(&c.message));
		Idle();
		BFilePanel made(B_SAVE_PANEL, &fTarget);
		// Checked without showing the panel: the folder is settled when the panel is made.
		EXPECT_EQ(folderOf(made), c.folder);
		early.Show();
		Idle();
		EXPECT_EQ(folderOf(early), c.folder);
		early.Hide();
		placed.Show();
		Idle();
		EXPECT_EQ(folderOf(placed), fDir);
		placed.Hide();
	}

	// Files chosen in a panel count as received too.
	BFilePanel chooser(B_OPEN_PANEL, &fTarget, &fDirRef);
	chooser.Show();
	Idle();
	// The last case left sub as the folder, so only this choice can bring the next panel back to
	// fDir.
	DoubleClick(chooser.Window(), RowOf(chooser, "img2.png"));
	Idle();
	BFilePanel next(B_OPEN_PANEL, &fTarget);
	EXPECT_EQ(folderOf(next), fDir);

	// Makes sub the last folder again, so that removing it leaves the next panel with a folder
	// that no longer exists.
	fInbox->PostMessage(const_cast<BMessage*>(&cases[1].message));
	Idle();
	std::system(("rm -rf '" + sub + "'").c_str());
	char cwd[B_PATH_NAME_LENGTH];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	BFilePanel orphan(B_OPEN_PANEL, &fTarget);
	// The current directory goes through BPath too, so both sides are written in the same form.
	EXPECT_EQ(folderOf(orphan), BPath(cwd).Path());
}

// Typing '/' or '~' opens a location field over the path menu: a folder
// typed there is listed, a file is opened (open panel) or becomes the name
// (save panel), what does not exist is refused, and Escape closes the field
// without cancelling the panel.
TEST_F(FilePanelTest, APathCanBeTyped)
{
	auto type = [&](BWindow* window, const std::string& text) {
		// One key for each character; the window's queue keeps them in order, so no wait is needed
		// in between.
		for (char c : text)
			fServer->TypeKey(window, std::string(1, c).c_str());
	};
	auto folderOf = [](BFilePanel& panel) {
		entry_ref here;
		panel.GetPanelDirectory(&here);
		return std::string(BPath(&here).Path());
	};
	auto locationShown = [&](BFilePanel& panel) {
		BView* field = Find(panel, "LocationField");
		panel.Window()->Lock();
		// A field that cannot be found counts as not shown.
		bool shown = field != nullptr && !field->IsHidden();
		panel.Window()->Unlock();
		return shown;
	};
	const std::string home = getenv("HOME") != nullptr ? getenv("HOME") : "";

	BFilePanel open(B_OPEN_PANEL, &fTarget, &fDirRef);
	open.Show();
	Idle();
	BWindow* window = open.Window();
	type(window, "/");
	Idle();
	ASSERT_TRUE(locationShown(open));
	// The key that opens the field is also its first character and is not lost.
	EXPECT_EQ(static_cast<BTextControl*>(Find(open, "LocationField"))->Text(), std::string("/"));
	// The first slash is already in the field, so the path is typed without it. The newline at the
	// end is the Enter that accepts it.
	type(window, fDir.substr(1) + "/sub/\n");
	Idle();
	EXPECT_EQ(folderOf(open), fDir + "/sub");
	EXPECT_FALSE(locationShown(open));

	// The variable belongs to the whole process, so it is put back below, but only after Idle(),
	// when the panel has handled the typed '~'.
	setenv("HOME", fDir.c_str(), 1);
	type(window, "~/nothing-here\n");
	Idle();
	EXPECT_TRUE(locationShown(open)) << "a path that does not exist stays to be mended";
	EXPECT_NE(Text(open, "StatusVw"), "");
	fServer->TypeKey(window, "\x1b");
	Idle();
	EXPECT_FALSE(locationShown(open));
	EXPECT_TRUE(open.IsShowing()) << "Escape closes the field, not the panel";
	// A '~' alone is the home folder, now fDir; the panel was still in sub, so this is a real
	// move.
	type(window, "~\n");
	Idle();
	EXPECT_EQ(folderOf(open), fDir);
	setenv("HOME", home.c_str(), 1);

	type(window, fDir + "/sub/inner.png\n");
	Idle();
	std::vector<BMessage> messages = fInbox->Messages();
	// Moving between folders and the refused path sent nothing; only the file does.
	ASSERT_EQ(messages.size(), 1u);
	entry_ref ref;
	ASSERT_EQ(messages[0].FindRef("refs", &ref), B_OK);
	EXPECT_STREQ(ref.name, "inner.png");

	// In a save panel, from the empty name field; the file need not exist.
	BFilePanel save(B_SAVE_PANEL, &fTarget, &fDirRef);
	save.Show();
	Idle();
	type(save.Window(), fDir + "/sub/new.png\n");
	Idle();
	// The path is split: its folder is listed and its last part goes into the name field, with no
	// message sent yet.
	EXPECT_EQ(folderOf(save), fDir + "/sub");
	EXPECT_EQ(static_cast<BTextControl*>(Find(save, "text view"))->Text(), std::string("new.png"));
	// Inside a name being typed, '~' is part of the name.
	type(save.Window(), "~");
	Idle();
	EXPECT_FALSE(locationShown(save));
	EXPECT_EQ(static_cast<BTextControl*>(Find(save, "text view"))->Text(),
		std::string("new.png~"));
}
