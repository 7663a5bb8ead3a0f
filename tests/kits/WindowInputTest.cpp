// Input as the display server delivers it: keys to the focus view with
// their bytes, Ctrl-letters to the window's shortcuts, Tab between views,
// the mouse to the view under the pointer, dropped files, the close
// control, and modal windows holding input back from the others.

#include <atomic>
#include <cstdio>
#include <unistd.h>

#include <AppDefs.h>
#include <Entry.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <ScrollBar.h>

#include "WindowTestSupport.h"

namespace {

// Keeps the code of each message that gets as far as the window itself, and refuses to quit until
// a test allows it. The window's thread writes these fields, so tests read them after Idle.
class RecordingWindow : public BWindow {
public:
	RecordingWindow(BRect frame, window_feel feel = B_NORMAL_WINDOW_FEEL)
		: BWindow(frame, "input", B_TITLED_WINDOW_LOOK, feel, 0)
	{
	}
	~RecordingWindow() override
	{
		if (deleted != nullptr)
			*deleted = true;
	}

	void MessageReceived(BMessage* message) override
	{
		// Noted first, then passed on, so recording changes nothing in how BWindow handles the
		// message.
		received.push_back(message->what);
		BWindow::MessageReceived(message);
	}
	bool QuitRequested() override
	{
		quitAsks++;
		return allowQuit;
	}

	std::vector<uint32> received;
	int32 quitAsks = 0;
	bool allowQuit = false;
	// Set by the window's own thread as it ends.
	std::atomic<bool>* deleted = nullptr;
};

// One key to type and what must come of it: the bytes given to the view, and the same modifiers in
// the message.
struct KeyCase {
	const char* typed;
	uint32 modifiers;
	std::string bytes;
};

}

class WindowInputTest : public HeadlessTest {
protected:
	// Two navigable views side by side, meeting at x = 100. The window is left unshown, so each
	// test can set its hooks and focus before any input arrives.
	void SetUp() override
	{
		HeadlessTest::SetUp();
		window = new RecordingWindow(BRect(0, 0, 199, 99));
		left = new HookView(BRect(0, 0, 99, 99), "left", B_FOLLOW_NONE, B_WILL_DRAW | B_NAVIGABLE);
		right = new HookView(BRect(100, 0, 199, 99), "right", B_FOLLOW_NONE, B_WILL_DRAW | B_NAVIGABLE);
		window->AddChild(left);
		window->AddChild(right);
	}
	void TearDown() override
	{
		// A test that has seen its window deleted sets the pointer to null, and there is nothing
		// left to close.
		if (window != nullptr)
			Close(window);
	}

	RecordingWindow* window = nullptr;
	HookView* left = nullptr;
	HookView* right = nullptr;
};

TEST_F(WindowInputTest, KeysReachTheFocusViewWithTheirBytes)
{
	const KeyCase cases[] = {
		{"a", 0, "a"},
		{"A", B_SHIFT_KEY, "A"},
		{"\x08", 0, "\x08"},
		{"\x0a", 0, "\x0a"},
		{"\x1b", 0, "\x1b"},
		{"\x1c", 0, "\x1c"},
		{"\x1f", 0, "\x1f"},
		{"\x7f", 0, "\x7f"},
		{"\xc3\xa9", 0, "\xc3\xa9"},  // é, two bytes of UTF-8
		{"x", B_COMMAND_KEY, "x"},    // Ctrl-x with no shortcut for it
	};
	std::vector<std::string> keys;
	std::vector<int32> modifiers;
	right->onKey = [&](const std::string& bytes) {
		keys.push_back(bytes);
		int32 m = 0;
		// The hook runs while the window is handling the key, so the current message is the one
		// that carries its modifiers. They are kept here and compared later, in step with the
		// bytes.
		window->CurrentMessage()->FindInt32("modifiers", &m);
		modifiers.push_back(m);
	};
	left->onKey = [&](const std::string&) { ADD_FAILURE() << "key reached a view without focus"; };
	window->Lock();
	right->MakeFocus(true);
	window->Unlock();
	Shown(window);
	for (const KeyCase& c : cases)
		server->TypeKey(window, c.typed, c.modifiers);
	ASSERT_TRUE(Idle());
	// Must hold before the loop, which uses one index for the keys and the cases.
	ASSERT_EQ(keys.size(), std::size(cases));
	for (size_t i = 0; i < keys.size(); i++) {
		EXPECT_EQ(keys[i], cases[i].bytes) << i;
		EXPECT_EQ(uint32(modifiers[i]), cases[i].modifiers) << i;
	}
	EXPECT_TRUE(right->IsFocus());
}

TEST_F(WindowInputTest, CtrlLettersGoToShortcutsFirst)
{
	std::vector<std::string> keys;
	left->onKey = [&](const std::string& bytes) { keys.push_back(bytes); };
	window->Lock();
	left->MakeFocus(true);
	// The Ctrl key is implied: modifiers of 0 mean Ctrl-q, and B_SHIFT_KEY means Ctrl-Shift-n.
	// Without a target the message goes to the window; the second shortcut names right instead.
	window->AddShortcut('q', 0, new BMessage('quit'));
	window->AddShortcut('n', B_SHIFT_KEY, new BMessage('next'), right);
	std::vector<uint32> atRight;
	right->onMessage = [&](BMessage* m) { atRight.push_back(m->what); };
	window->Unlock();
	Shown(window);

	server->TypeKey(window, "q", B_COMMAND_KEY);
	server->TypeKey(window, "Q", B_COMMAND_KEY);  // the letter's case does not matter
	server->TypeKey(window, "N", B_COMMAND_KEY | B_SHIFT_KEY);
	server->TypeKey(window, "n", B_COMMAND_KEY);  // no shortcut without Shift: a key
	server->TypeKey(window, "q", 0);              // without Ctrl: a key
	ASSERT_TRUE(Idle());
	// Of the five keys, q and Q with Ctrl make the two quit messages, Ctrl-Shift-N makes the one
	// at right, and the last two reach left as plain bytes.
	EXPECT_EQ(std::count(window->received.begin(), window->received.end(), uint32('quit')), 2);
	EXPECT_EQ(atRight, std::vector<uint32>{'next'});
	EXPECT_EQ(keys, (std::vector<std::string>{"n", "q"}));
}

TEST_F(WindowInputTest, CtrlLettersReachTheKeyMenuBar)
{
	window->Lock();
	auto* bar = new BMenuBar(BRect(0, 0, 199, 15), "menu bar");
	auto* menu = new BMenu("File");
	// The item's letter is a capital, yet a lower-case o with Ctrl and without Shift must choose
	// it.
	menu->AddItem(new BMenuItem("Open", new BMessage('open'), 'O'));
	auto* disabled = new BMenuItem("Save", new BMessage('save'), 'S');
	disabled->SetEnabled(false);
	menu->AddItem(disabled);
	bar->AddItem(menu);
	window->AddChild(bar);
	// Adding the bar to the window is enough to make it the key menu bar; nothing here sets it.
	EXPECT_EQ(window->KeyMenuBar(), bar);
	window->Unlock();
	Shown(window);
	server->TypeKey(window, "o", B_COMMAND_KEY);
	server->TypeKey(window, "s", B_COMMAND_KEY);
	ASSERT_TRUE(Idle());
	EXPECT_EQ(std::count(window->received.begin(), window->received.end(), uint32('open')), 1);
	// A disabled item keeps its letter but must not send its message.
	EXPECT_EQ(std::count(window->received.begin(), window->received.end(), uint32('save')), 0);
}

TEST_F(WindowInputTest, TabMovesTheFocusBetweenNavigableViews)
{
	window->Lock();
	left->MakeFocus(true);
	window->Unlock();
	Shown(window);
	server->TypeKey(window, "\t");
	ASSERT_TRUE(Idle());
	EXPECT_EQ(window->CurrentFocus(), right);
	// There are only two views to go through, so Tab from right wraps round to left, and Shift-Tab
	// from left wraps back to right.
	server->TypeKey(window, "\t");
	ASSERT_TRUE(Idle());
	EXPECT_EQ(window->CurrentFocus(), left);
	server->TypeKey(window, "\t", B_SHIFT_KEY);
	ASSERT_TRUE(Idle());
	EXPECT_EQ(window->CurrentFocus(), right);
}

TEST_F(WindowInputTest, TheMouseGoesToTheViewUnderItAndStaysWhilePressed)
{
	std::vector<std::string> events;
	auto record = [&](const char* who, const char* what, BPoint p) {
		char line[64];
		std::snprintf(line, sizeof(line), "%s %s %g,%g", who, what, p.x, p.y);
		events.push_back(line);
	};
	left->onMouseDown = [&](BPoint p) {
		record("left", "down", p);
		int32 clicks = 0;
		window->CurrentMessage()->FindInt32("clicks", &clicks);
		// The count is the 2 passed to MouseDown below, carried unchanged in the message.
		EXPECT_EQ(clicks, 2);
	};
	left->onMouseUp = [&](BPoint p) { record("left", "up", p); };
	right->onMouseDown = [&](BPoint p) { record("right", "down", p); };
	right->onMouseUp = [&](BPoint p) { record("right", "up", p); };
	left->onMouseMoved = [&](BPoint p, uint32 transit) {
		// Only leaving is recorded, so moves within or outside the view add nothing to the list.
		if (transit == B_EXITED_VIEW)
			record("left", "exited", p);
	};
	Shown(window);
	// Window x 150 is 50 in right, which starts at 100. The click comes first, to show that a
	// press released in right does not hold the pointer there.
	server->Click(window, BPoint(150, 20));
	server->MouseDown(window, BPoint(10, 10), B_PRIMARY_MOUSE_BUTTON, 2);
	server->MouseMove(window, BPoint(120, 50));
	server->MouseUp(window, BPoint(130, 50));
	ASSERT_TRUE(Idle());
	// Right's points are in its own coordinates; left keeps the pointer
	// while the button is down, even over right.
	EXPECT_EQ(events, (std::vector<std::string>{"right down 50,20", "right up 50,20",
						  "left down 10,10", "left exited 120,50", "left up 130,50"}));
}

TEST_F(WindowInputTest, DroppedFilesArriveAtTheViewUnderTheDrop)
{
	char path[] = "/tmp/lumo-drop-XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	close(fd);
	std::vector<std::string> atRight;
	right->onMessage = [&](BMessage* message) {
		// A failed ASSERT leaves only this hook, not the test; the comparison of paths below would
		// then fail too.
		ASSERT_EQ(message->what, uint32(B_SIMPLE_DATA));
		EXPECT_TRUE(message->WasDropped());
		entry_ref ref;
		for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
			atRight.push_back(ref.directory_path + "/" + ref.name);
	};
	left->onMessage = [&](BMessage*) { ADD_FAILURE() << "the drop went to the wrong view"; };
	Shown(window);
	// The same file twice: both entries must arrive, in one message and without being merged.
	server->DropFiles(window, BPoint(150, 50), {path, path});
	ASSERT_TRUE(Idle());
	EXPECT_EQ(atRight, (std::vector<std::string>{path, path}));

	// A view that does not take drops passes them up to the window.
	left->onMessage = nullptr;
	server->DropFiles(window, BPoint(50, 50), {path});
	ASSERT_TRUE(Idle());
	EXPECT_EQ(std::count(window->received.begin(), window->received.end(), uint32(B_SIMPLE_DATA)), 1);
	unlink(path);
}

TEST_F(WindowInputTest, TheCloseControlAsksTheWindow)
{
	// Atomic because the window's thread sets it while this one polls it. It has to outlive the
	// window, which writes through the pointer in its destructor.
	std::atomic<bool> deleted = false;
	window->deleted = &deleted;
	Shown(window);
	server->CloseWindow(window);
	ASSERT_TRUE(Idle());
	// The window was asked once and refused, so it must still exist.
	EXPECT_EQ(window->quitAsks, 1);
	EXPECT_FALSE(deleted.load());

	window->Lock();
	// QuitRequested reads this on the window's thread, hence the lock.
	window->allowQuit = true;
	window->Unlock();
	server->CloseWindow(window);
	ASSERT_TRUE(Idle());
	// The window is deleted by its own thread as that ends, which an idle
	// server does not wait for.
	for (int i = 0; i < 1000 && !deleted.load(); i++)
		usleep(10000);
	EXPECT_TRUE(deleted.load());
	// Keeps TearDown from closing a window that is gone.
	window = nullptr;
}

TEST_F(WindowInputTest, AModalWindowHoldsInputBackFromTheOthers)
{
	int32 keysAtLeft = 0;
	left->onKey = [&](const std::string&) { keysAtLeft++; };
	window->Lock();
	left->MakeFocus(true);
	window->Unlock();
	Shown(window);

	auto* modal = new BWindow(BRect(50, 50, 149, 99), "modal", B_MODAL_WINDOW_LOOK,
		B_MODAL_APP_WINDOW_FEEL, 0);
	auto* modalView = new HookView(modal->Bounds(), "modal view");
	int32 keysAtModal = 0;
	modalView->onKey = [&](const std::string&) { keysAtModal++; };
	modal->Lock();
	modal->AddChild(modalView);
	modalView->MakeFocus(true);
	modal->Unlock();
	Shown(modal);

	server->TypeKey(window, "a");
	server->TypeKey(modal, "b");
	ASSERT_TRUE(Idle());
	// The key typed at the blocked window is dropped and not kept for later: once the modal window
	// is hidden, the count at left becomes 1, for the c alone, and not 2.
	EXPECT_EQ(keysAtLeft, 0);
	EXPECT_EQ(keysAtModal, 1);
	// A click on the blocked window brings the modal one to the front.
	window->Activate();
	ASSERT_TRUE(Idle());
	// Makes sure that the blocked window really is in front, or the click would have nothing to
	// change.
	ASSERT_EQ(server->Windows().front(), window);
	server->Click(window, BPoint(10, 10));
	ASSERT_TRUE(Idle());
	EXPECT_EQ(server->Windows().front(), modal);
	EXPECT_TRUE(modal->IsActive());

	modal->Lock();
	// Hiding the modal window is enough to let input through again; it need not be closed first.
	modal->Hide();
	modal->Unlock();
	server->TypeKey(window, "c");
	ASSERT_TRUE(Idle());
	EXPECT_EQ(keysAtLeft, 1);
	Close(modal);
}

TEST_F(WindowInputTest, TheWheelScrollsTheViewUnderThePointer)
{
	window->Lock();
	// The bar sits in left but scrolls right. What decides where the wheel works is the bar's
	// target, not its parent.
	auto* bar = new BScrollBar(BRect(0, 0, 13, 99), "bar", right, 0, 1000, B_VERTICAL);
	bar->SetSteps(10, 90);
	left->AddChild(bar);
	window->Unlock();
	Shown(window);
	server->Wheel(window, BPoint(150, 50), 0, 2);
	ASSERT_TRUE(Idle());
	window->Lock();
	// Two notches of the wheel at three small steps each, with a small step of 10, make 60.
	EXPECT_EQ(bar->Value(), 60);
	EXPECT_EQ(right->Bounds().top, 60);
	window->Unlock();
	// Over a view that nothing scrolls, the wheel does nothing.
	server->Wheel(window, BPoint(50, 50), 0, 2);
	ASSERT_TRUE(Idle());
	window->Lock();
	EXPECT_EQ(bar->Value(), 60);
	window->Unlock();
}
