#include <gtest/gtest.h>
#include <cstdio>
#include <TextControl.h>
#include <Alert.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <Button.h>
#include <Entry.h>
#include <OS.h>
#include <Font.h>
#include <Looper.h>
#include <Menu.h>
#include <MenuField.h>
#include <Message.h>
#include <PopUpMenu.h>
#include <TranslatorRoster.h>

#include "ExtrasTestSupport.h"
#include "SaveRoster.h"
#include "TranslatorMenuItem.h"
#include "TranslatorSavePanel.h"

namespace {

const uint32 kSaveRequest = 'sfpl';
const char* const kShiftedViews[]
	= {"PoseView", "cancel button", "default button", "HScrollBar", "VScrollBar", "CountVw",
		"text view"};

// Keeps what the panel sends to its target.
class Catcher : public BLooper {
public:
	Catcher() : BLooper("catcher") {}

	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fMessages.push_back(*message);
	}

	std::vector<BMessage> Messages()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fMessages;
	}

private:
	std::mutex fLock;
	std::vector<BMessage> fMessages;
};

// The view the test takes away before the panel arranges its window.
const char* sHidden = nullptr;

void hide_view(BWindow* window)
{
	// Renamed rather than deleted: the file panel still uses its views.
	if (BView* view = window->FindView(sHidden))
		view->SetName("taken away");
}

// Only widens or narrows the window before the panel looks at it.
float sStartWidth = 0;

void size_window(BWindow* window)
{
	window->ResizeTo(sStartWidth, 400);
}

uint32 translator_of(const BMessage& message, bool* present)
{
	const void* data = nullptr;
	ssize_t size = 0;
	*present = message.FindData("translator_id", B_RAW_TYPE, &data, &size) == B_OK;
	uint32 id = 0;
	if (*present && size == 4)
		memcpy(&id, data, 4);
	return id;
}

class SavePanelTest : public HeadlessAppTest {
protected:
	void SetUp() override
	{
		HeadlessAppTest::SetUp();
		fCatcher = new Catcher;
		fCatcher->Run();
	}

	void TearDown() override
	{
		TranslatorSavePanel::SetWindowHook(nullptr);
		sHidden = nullptr;
		delete fPanel;
		if (fCatcher->Lock())
			fCatcher->Quit();
		set_save_roster(nullptr);
		HeadlessAppTest::TearDown();
	}

	// A roster of fake translators for the panel's menu.
	void UseRoster(std::vector<FakeTranslator*> fakes)
	{
		fRoster = std::make_unique<BTranslatorRoster>();
		for (FakeTranslator* fake : fakes) {
			translator_id id;
			ASSERT_EQ(fRoster->AddTranslator(fake, &id), B_OK);
			fIds.push_back(id);
		}
		set_save_roster(fRoster.get());
	}

	// As the main window makes it.
	TranslatorSavePanel* Make()
	{
		BMessenger target(fCatcher);
		BMessage request(kSaveRequest);
		request.AddString("dropped", "this field does not carry over");
		fPanel = new TranslatorSavePanel("TranslatorSavePanel", &target, nullptr, 0, false,
			&request, nullptr, false, true);
		return fPanel;
	}

	static BRect FrameOf(BWindow* window, const char* name)
	{
		BView* view = window->FindView(name);
		return view != nullptr ? view->Frame() : BRect();
	}

	// Saves under `name` in `directory` as a person would: the panel shown,
	// the name typed, Save pressed. The message that reached the target.
	BMessage SaveAs(const std::string& directory, const char* name)
	{
		fPanel->SetPanelDirectory(directory.c_str());
		fPanel->SetSaveText(name);
		fPanel->Show();
		fServer->WaitForIdle();
		BWindow* window = fPanel->Window();
		window->Lock();
		BRect button = FrameOf(window, "default button");
		window->Unlock();
		size_t before = fCatcher->Messages().size();
		fServer->Click(window, BPoint(button.left + 5, button.top + 5));
		fServer->WaitForIdle();
		std::vector<BMessage> messages = fCatcher->Messages();
		EXPECT_EQ(messages.size(), before + 1);
		return messages.empty() ? BMessage() : messages.back();
	}

	Catcher* fCatcher = nullptr;
	TranslatorSavePanel* fPanel = nullptr;
	std::unique_ptr<BTranslatorRoster> fRoster;
	std::vector<translator_id> fIds;
	TempDir fDir;
};

}  // namespace

// The list, its scroll bars and count move up or shorten by 10, the name
// field moves down by 10; the two added controls sit in the band between,
// measured from the moved views.
TEST_F(SavePanelTest, ArrangesTheAddedControls)
{
	BFilePanel plain(B_SAVE_PANEL);
	std::vector<BRect> before;
	plain.Window()->Lock();
	for (const char* name : kShiftedViews)
		before.push_back(FrameOf(plain.Window(), name));
	plain.Window()->Unlock();

	BWindow* window = Make()->Window();
	ASSERT_TRUE(window->Lock());
	EXPECT_STREQ(window->Title(), "Save Image");
	const float shifts[][2] = {{0, -10}, {-10, -10}, {-10, -10}, {-10, -10}, {0, -10},
		{-10, -10}, {10, 10}};
	for (size_t i = 0; i < std::size(kShiftedViews); i++) {
		BRect after = FrameOf(window, kShiftedViews[i]);
		EXPECT_EQ(after.top, before[i].top + shifts[i][0]) << kShiftedViews[i];
		EXPECT_EQ(after.bottom, before[i].bottom + shifts[i][1]) << kShiftedViews[i];
		EXPECT_EQ(after.left, before[i].left) << kShiftedViews[i];
	}

	BRect cancel = FrameOf(window, "cancel button");
	BRect settings = FrameOf(window, "Settings");
	float width = std::max(75.0f, be_plain_font->StringWidth("Settings...") + 20);
	EXPECT_EQ(settings, BRect(cancel.left - 10 - width, cancel.top, cancel.left - 10,
		cancel.bottom));

	auto* field = dynamic_cast<BMenuField*>(window->FindView("FormatMenuField"));
	ASSERT_NE(field, nullptr);
	BRect text = FrameOf(window, "text view");
	BRect bar = FrameOf(window, "HScrollBar");
	// The field keeps the height its font needs; where it starts is the
	// panel's.
	EXPECT_EQ(field->Frame().LeftTop(), BPoint(text.left, bar.bottom + 5));
	EXPECT_EQ(field->Frame().right, text.right);
	EXPECT_EQ(field->Divider(), be_plain_font->StringWidth("Format:") + 7);
	EXPECT_STREQ(field->Label(), "Format:");

	float minWidth, maxWidth, minHeight, maxHeight;
	window->GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight);
	BRect bounds = window->Bounds();
	EXPECT_EQ(minWidth, bounds.right - settings.left + 10 + text.right);
	EXPECT_EQ(maxWidth, 10000);
	EXPECT_EQ(minHeight, 250);
	EXPECT_EQ(maxHeight, 10000);
	window->Unlock();

	// The user cannot make it smaller than that.
	fPanel->Show();
	fServer->WaitForIdle();
	fServer->ResizeWindow(window, 100, 100);
	fServer->WaitForIdle();
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->Bounds().Width(), minWidth);
	EXPECT_EQ(window->Bounds().Height(), 250);
	window->Unlock();
}

// A window narrower than the minimum width becomes that wide and 300 high;
// a wide enough one keeps its size.
TEST_F(SavePanelTest, WidensANarrowWindowOnly)
{
	TranslatorSavePanel::SetWindowHook(size_window);
	sStartWidth = 200;
	BWindow* narrow = Make()->Window();
	ASSERT_TRUE(narrow->Lock());
	float minWidth, ignored;
	narrow->GetSizeLimits(&minWidth, &ignored, &ignored, &ignored);
	EXPECT_GT(minWidth, 200);
	EXPECT_EQ(narrow->Bounds(), BRect(0, 0, minWidth, 300));
	narrow->Unlock();
	delete fPanel;
	fPanel = nullptr;

	sStartWidth = 1500;
	BWindow* wide = Make()->Window();
	ASSERT_TRUE(wide->Lock());
	EXPECT_EQ(wide->Bounds(), BRect(0, 0, 1500, 400));
	wide->Unlock();
}

// Without one of its anchors the panel adds nothing, says so on standard
// output and keeps the message it was given; other views are only skipped.
TEST_F(SavePanelTest, MissingControls)
{
	struct Case {
		const char* hidden;
		bool anchor;
	} cases[] = {
		{"cancel button", true},
		{"text view", true},
		{"HScrollBar", true},
		{"PoseView", false},
		{"default button", false},
		{"VScrollBar", false},
		{"CountVw", false},
	};
	TranslatorSavePanel::SetWindowHook(hide_view);
	for (const Case& c : cases) {
		sHidden = c.hidden;
		testing::internal::CaptureStdout();
		BWindow* window = Make()->Window();
		std::string out = testing::internal::GetCapturedStdout();
		EXPECT_EQ(out, c.anchor ? "Couldn't find necessary controls.\n" : "") << c.hidden;

		ASSERT_TRUE(window->Lock());
		EXPECT_STREQ(window->Title(), "Save Image") << c.hidden;
		EXPECT_EQ(window->FindView("Settings") != nullptr, !c.anchor) << c.hidden;
		EXPECT_EQ(window->FindView("FormatMenuField") != nullptr, !c.anchor) << c.hidden;
		window->Unlock();
		EXPECT_EQ(fPanel->fFormatMenu == nullptr, c.anchor) << c.hidden;

		if (c.hidden != std::string("default button")) {
			BMessage sent = SaveAs(fDir.Path(), "x.png");
			bool present;
			translator_of(sent, &present);
			EXPECT_EQ(sent.what, kSaveRequest) << c.hidden;
			EXPECT_EQ(present, !c.anchor) << c.hidden;
			EXPECT_EQ(sent.HasString("dropped"), c.anchor) << c.hidden;
		}
		delete fPanel;
		fPanel = nullptr;
	}
}

// One item per translator: the first bitmap-group format that is not the
// bitmap stream itself, labels as the translators give them.
TEST_F(SavePanelTest, FormatMenuListsOneFormatPerTranslator)
{
	UseRoster({
		new FakeTranslator({make_format(B_TRANSLATOR_BITMAP, B_TRANSLATOR_BITMAP, "Bitmap"),
			make_format('AAAA', B_TRANSLATOR_BITMAP, "Alpha")}),
		new FakeTranslator({make_format(B_TRANSLATOR_BITMAP, B_TRANSLATOR_BITMAP, "Bitmap")}),
		new FakeTranslator({make_format('TEXT', 'TEXT', "Text")}),
		new FakeTranslator({make_format('DDD1', B_TRANSLATOR_BITMAP, "Delta one"),
			make_format('DDD2', B_TRANSLATOR_BITMAP, "Delta two")}),
		new FakeTranslator({}),
		new FakeTranslator({make_format('EEEE', B_TRANSLATOR_BITMAP, "Alpha")}),
	});
	TranslatorSavePanel* panel = Make();
	ASSERT_TRUE(panel->Window()->Lock());
	BMenu* menu = panel->fFormatMenu;
	ASSERT_NE(menu, nullptr);
	std::vector<std::pair<std::string, translator_id>> items;
	for (int32 i = 0; i < menu->CountItems(); i++) {
		auto* item = dynamic_cast<TranslatorMenuItem*>(menu->ItemAt(i));
		ASSERT_NE(item, nullptr);
		items.emplace_back(item->Label(), item->fTranslatorID);
	}
	EXPECT_EQ(items, (std::vector<std::pair<std::string, translator_id>>{
						 {"Alpha", fIds[0]}, {"Delta one", fIds[3]}, {"Alpha", fIds[5]}}));
	EXPECT_TRUE(menu->ItemAt(0)->IsMarked());
	EXPECT_EQ(menu->FindMarked(), menu->ItemAt(0));
	EXPECT_TRUE(menu->IsRadioMode());
	EXPECT_EQ(panel->GetOutputFormat(), fIds[0]);
	panel->Window()->Unlock();
}

// With the translators this build installs (modules, listed from their
// manifests) the menu starts with JPEG, marked, and lists each writer
// once, in the roster's order.
TEST_F(SavePanelTest, BuiltInTranslatorsJpegFirst)
{
	TranslatorSavePanel* panel = Make();
	ASSERT_TRUE(panel->Window()->Lock());
	BMenu* menu = panel->fFormatMenu;
	ASSERT_GE(menu->CountItems(), 2);
	auto* first = dynamic_cast<TranslatorMenuItem*>(menu->ItemAt(0));
	EXPECT_EQ(first->fTranslatorID, 1u);
	EXPECT_TRUE(first->IsMarked());
	EXPECT_NE(std::string(first->Label()).find("JPEG"), std::string::npos) << first->Label();
	std::vector<translator_id> ids;
	for (int32 i = 0; i < menu->CountItems(); i++)
		ids.push_back(dynamic_cast<TranslatorMenuItem*>(menu->ItemAt(i))->fTranslatorID);
	EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
	// Every writer: all but GIF (3), which only reads.
	for (translator_id writer : {1u, 2u, 4u, 5u, 6u, 7u, 9u})
		EXPECT_NE(std::find(ids.begin(), ids.end(), writer), ids.end()) << writer;
	EXPECT_EQ(std::find(ids.begin(), ids.end(), 3u), ids.end());
	panel->Window()->Unlock();
}

// The save message names the marked item's translator from the start and
// after each choice, and carries the place the user chose.
TEST_F(SavePanelTest, SaveMessageFollowsTheChoice)
{
	UseRoster({
		new FakeTranslator({make_format('AAAA', B_TRANSLATOR_BITMAP, "Alpha")}),
		new FakeTranslator({make_format('BBBB', B_TRANSLATOR_BITMAP, "Beta")}),
	});
	Make();
	BMessage first = SaveAs(fDir.Path(), "one.alpha");
	bool present;
	EXPECT_EQ(first.what, kSaveRequest);
	EXPECT_EQ(translator_of(first, &present), fIds[0]);
	EXPECT_TRUE(present);
	EXPECT_FALSE(first.HasString("dropped"));
	EXPECT_STREQ(first.GetString("name", ""), "one.alpha");
	entry_ref directory, expected;
	ASSERT_EQ(first.FindRef("directory", &directory), B_OK);
	ASSERT_EQ(get_ref_for_path(fDir.Path().c_str(), &expected), B_OK);
	EXPECT_EQ(directory, expected);

	// Choosing "Beta" as the menu does: it marks the item and invokes it.
	ASSERT_TRUE(fPanel->Window()->Lock());
	BMenuItem* beta = fPanel->fFormatMenu->ItemAt(1);
	beta->SetMarked(true);
	beta->Invoke();
	fPanel->Window()->Unlock();
	fServer->WaitForIdle();
	BMessage second = SaveAs(fDir.Path(), "two.beta");
	EXPECT_EQ(second.what, kSaveRequest);
	EXPECT_EQ(translator_of(second, &present), fIds[1]);
}

// The name field starts with the picture's name in the marked format;
// another format changes its extension; a name saved without one gets the
// format's, and is checked against the files there under that name.
TEST_F(SavePanelTest, NameCarriesTheFormatsExtension)
{
	UseRoster({
		new FakeTranslator({make_format('AAAA', B_TRANSLATOR_BITMAP, "Alpha", "image/x-alpha")}),
		new FakeTranslator({make_format('JJJJ', B_TRANSLATOR_BITMAP, "Jay", "image/jpeg")}),
	});
	Make();
	BWindow* window = fPanel->Window();
	auto nameField = [&] {
		window->Lock();
		auto* field = dynamic_cast<BTextControl*>(window->FindView("text view"));
		std::string text = field != nullptr ? field->Text() : "";
		window->Unlock();
		return text;
	};
	auto choose = [&](int32 index) {
		ASSERT_TRUE(window->Lock());
		BMenuItem* item = fPanel->fFormatMenu->ItemAt(index);
		item->SetMarked(true);
		item->Invoke();
		window->Unlock();
		fServer->WaitForIdle();
	};

	fPanel->Show();
	fServer->WaitForIdle();
	fPanel->SetPictureName("holiday.png");
	EXPECT_EQ(nameField(), "holiday.alpha");
	choose(1);
	EXPECT_EQ(nameField(), "holiday.jpg");
	fPanel->SetPictureName("v1.2 notes");
	EXPECT_EQ(nameField(), "v1.2 notes") << "\".2 notes\" is no extension";
	choose(0);
	EXPECT_EQ(nameField(), "v1.2 notes");

	EXPECT_STREQ(SaveAs(fDir.Path(), "plain").GetString("name", ""), "plain.alpha");
	EXPECT_STREQ(SaveAs(fDir.Path(), "kept.bin").GetString("name", ""), "kept.bin");

	// "clash" becomes "clash.alpha", which exists: the panel asks first.
	FILE* existing = fopen((fDir.Path() + "/clash.alpha").c_str(), "w");
	ASSERT_NE(existing, nullptr);
	fclose(existing);
	fPanel->SetSaveText("clash");
	fPanel->Show();
	fServer->WaitForIdle();
	window->Lock();
	BRect button = FrameOf(window, "default button");
	window->Unlock();
	size_t before = fCatcher->Messages().size();
	fServer->Click(window, BPoint(button.left + 5, button.top + 5));
	fServer->WaitForIdle();
	EXPECT_EQ(fCatcher->Messages().size(), before);
	bool asked = false;
	for (BWindow* shown : fServer->Windows()) {
		if (BAlert* alert = dynamic_cast<BAlert*>(shown)) {
			asked = true;
			fServer->TypeKey(alert, "\x1b");
		}
	}
	EXPECT_TRUE(asked);
	fServer->WaitForIdle();
}

// An empty menu leaves the save message naming translator 0.
TEST_F(SavePanelTest, EmptyMenuNamesNoTranslator)
{
	UseRoster({new FakeTranslator({make_format(B_TRANSLATOR_BITMAP, B_TRANSLATOR_BITMAP, "B")})});
	Make();
	EXPECT_EQ(fPanel->fFormatMenu->CountItems(), 0);
	EXPECT_EQ(fPanel->GetOutputFormat(), 0u);
	bool present;
	EXPECT_EQ(translator_of(SaveAs(fDir.Path(), "x"), &present), 0u);
	EXPECT_TRUE(present);
}

// "Settings..." twice leaves one settings window, the newer, at (100, 100)
// and as big as the translator asked.
TEST_F(SavePanelTest, SettingsOpenOneWindowAtATime)
{
	FakeTranslator* fake = new FakeTranslator({make_format('AAAA', B_TRANSLATOR_BITMAP, "A")});
	fake->fHasSettings = true;
	fake->fSettingsExtent = BRect(0, 0, 149, 99);
	UseRoster({fake});
	Make()->Show();
	fServer->WaitForIdle();
	BWindow* window = fPanel->Window();
	ASSERT_TRUE(window->Lock());
	BRect settings = FrameOf(window, "Settings");
	window->Unlock();

	int32 earlier = -1;
	for (int press = 0; press < 2; press++) {
		fServer->Click(window, BPoint(settings.left + 5, settings.top + 5));
		fServer->WaitForIdle();
		std::vector<BWindow*> open = WindowsTitled("Translator Settings");
		ASSERT_EQ(open.size(), 1u) << "after press " << press + 1;
		EXPECT_NE(open[0]->ID(), earlier);
		ASSERT_TRUE(open[0]->Lock());
		EXPECT_EQ(open[0]->Frame(), BRect(100, 100, 249, 199));
		BView* view = open[0]->FindView("FakeSettings");
		ASSERT_NE(view, nullptr);
		EXPECT_EQ(view->Frame(), BRect(0, 0, 149, 99));
		open[0]->Unlock();
		earlier = open[0]->ID();
	}
}

// Without a configuration view, and with an empty menu (translator 0), the
// roster's status is told in an alert and no settings window opens.
TEST_F(SavePanelTest, SettingsWithoutAViewAlert)
{
	for (bool empty : {false, true}) {
		fIds.clear();
		if (empty)
			UseRoster({new FakeTranslator({})});
		else
			UseRoster({new FakeTranslator({make_format('AAAA', B_TRANSLATOR_BITMAP, "A")})});
		translator_id asked = empty ? 0 : fIds[0];
		BView* none = nullptr;
		BRect extent;
		status_t status = fRoster->MakeConfigurationView(asked, nullptr, &none, &extent);
		ASSERT_NE(status, B_OK);

		Make()->Show();
		fServer->WaitForIdle();
		BWindow* window = fPanel->Window();
		ASSERT_TRUE(window->Lock());
		BRect settings = FrameOf(window, "Settings");
		window->Unlock();
		auto press = [&] { fServer->Click(window, BPoint(settings.left + 5, settings.top + 5)); };
		EXPECT_EQ(RunAnsweringAlerts(press, 1), std::vector<std::string>{kits_strerror(status)})
			<< (empty ? "empty menu" : "no view");
		EXPECT_EQ(WindowTitled("Translator Settings"), nullptr);
		delete fPanel;
		fPanel = nullptr;
		set_save_roster(nullptr);
	}
}
