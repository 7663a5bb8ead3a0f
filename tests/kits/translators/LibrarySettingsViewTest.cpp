// The TIFF, WebP, HEIF/AVIF and JPEG XL settings views in a real (headless)
// window: what the user sets there reaches the translator's settings.

#include <gtest/gtest.h>

#include <Control.h>
#include <HeadlessServer.h>
#include <Message.h>
#include <TranslatorRoster.h>
#include <View.h>
#include <Window.h>
#include <LibrarySettingsView.h>
#include <TranslatorSettings.h>

#include <HeifCodec.h>
#include <JxlCodec.h>
#include <TiffCodec.h>
#include <WebpCodec.h>

#include <functional>
#include <string>

#define TIFF_DISABLE_DEPRECATED
#include <tiff.h>

namespace {

// Opens a translator's settings view in a window on the headless server and closes it again when
// it goes out of scope. fWindow and fView stay null if no view was made, so a test asserts fStatus
// before it looks for controls.
class SettingsWindow {
public:
	explicit SettingsWindow(translator_id id)
	{
		fServer = HeadlessServer::Install();
		BRect extent(0, 0, 239, 239);
		BView* view = nullptr;
		fStatus = BTranslatorRoster::Default()->MakeConfigurationView(id, nullptr, &view, &extent);
		if (fStatus != B_OK || view == nullptr)
			return;
		fView = view;
		fWindow = new BWindow(extent.OffsetToCopy(100, 100), "Translator Settings",
			B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_NOT_ZOOMABLE | B_NOT_RESIZABLE);
		// The window owns the view from here on, so fView is good only while the window lives.
		fWindow->AddChild(view);
		fWindow->Show();
		// Lets the window finish opening before a test looks up or clicks a control.
		fServer->WaitForIdle();
	}
	~SettingsWindow()
	{
		// Quit() must be called with the window locked and deletes it, so neither Unlock() nor
		// delete follows.
		if (fWindow != nullptr && fWindow->Lock())
			fWindow->Quit();
		if (fServer != nullptr)
			fServer->WaitForIdle();
	}

	BView* Child(const char* name)
	{
		// The window runs in its own thread, so its views are looked up under its lock.
		fWindow->Lock();
		BView* child = fView->FindView(name);
		fWindow->Unlock();
		return child;
	}

	BPoint CenterOf(const char* name)
	{
		// Child() locks and unlocks by itself, so it is called before the lock here. Frame() is in
		// the parent's coordinates and is not converted, so this counts on controls that sit
		// directly in a view at the window's origin.
		BView* child = Child(name);
		fWindow->Lock();
		BRect frame = child != nullptr ? child->Frame() : BRect();
		fWindow->Unlock();
		return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
	}

	// Clicks at the end of a number field, clears it and types `text`.
	void Type(const char* field, const char* text)
	{
		BPoint where = CenterOf(field);
		where.x += 60;
		fServer->Click(fWindow, where);
		// This is B_END, and the "\x08" below is B_BACKSPACE. Six of them clear a value of up to
		// six characters; a longer one would leave its first digits in front of the new text.
		fServer->TypeKey(fWindow, "\x04");
		for (int i = 0; i < 6; i++)
			fServer->TypeKey(fWindow, "\x08");
		for (const char* c = text; *c != '\0'; c++)
			fServer->TypeKey(fWindow, std::string(1, *c).c_str());
		fServer->WaitForIdle();
	}

	HeadlessServer* fServer = nullptr;
	BWindow* fWindow = nullptr;
	BView* fView = nullptr;
	status_t fStatus = B_NO_INIT;
};

// The settings returned belong to the default roster's translator, which other tests share, so a
// test that changes them sets them back. The cast is unchecked: pass only ids of a
// LibraryTranslator.
TranslatorSettings&
SettingsOf(translator_id id)
{
	BTranslator* translator = BTranslatorRoster::Default()->TranslatorFor(id);
	switch (id) {
		case 6:
			return static_cast<LibraryTranslator*>(translator)->Settings();
		case 7:
			return static_cast<LibraryTranslator*>(translator)->Settings();
		case 8:
			return static_cast<LibraryTranslator*>(translator)->Settings();
		default:
			return static_cast<LibraryTranslator*>(translator)->Settings();
	}
}

} // namespace

TEST(LibrarySettingsView, WhatIsTypedOrClickedReachesTheTranslator)
{
	// A click toggles the check box, so the expected 1 for "lossless" relies on it being off
	// beforehand.
	const struct {
		translator_id id;
		const char* control;
		const char* typed; // null: click the check box
		double expected;
	} cases[] = {
		{7, "quality", "42", 42},
		{7, "lossless", nullptr, 1},
		{8, "quality", "63", 63},
		{9, "effort", "4", 4},
		{9, "distance", "2.5", 2.5},
		{9, "effort", "12", 9}, // beyond the range: clamped
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.id << " " << c.control);
		TranslatorSettings& settings = SettingsOf(c.id);
		const double before = settings.Value(c.control);
		SettingsWindow window(c.id);
		ASSERT_EQ(window.fStatus, B_OK);
		// For a missing control CenterOf() would still return a point, and the click would land on
		// nothing useful.
		ASSERT_NE(window.Child(c.control), nullptr);
		if (c.typed != nullptr)
			window.Type(c.control, c.typed);
		else
			window.fServer->Click(window.fWindow, window.CenterOf(c.control));
		ASSERT_TRUE(window.fServer->WaitForIdle());
		EXPECT_EQ(settings.Value(c.control), c.expected);
		settings.SetValue(c.control, before);
	}
}

TEST(LibrarySettingsView, TiffCompressionMenuAndJxlLosslessDisablingDistance)
{
	{
		SettingsWindow window(6);
		ASSERT_EQ(window.fStatus, B_OK);
		// Posts the choice straight to the view instead of opening the menu and picking an item.
		BMessage choose(LibrarySettingsView::kChoiceChanged);
		choose.AddInt32("index", 0);
		choose.AddDouble("value", COMPRESSION_ADOBE_DEFLATE);
		window.fWindow->PostMessage(&choose, window.fView);
		ASSERT_TRUE(window.fServer->WaitForIdle());
		EXPECT_EQ(SettingsOf(6).Value("compression"), COMPRESSION_ADOBE_DEFLATE);
		SettingsOf(6).SetValue("compression", COMPRESSION_LZW);
	}
	{
		SettingsWindow window(9);
		ASSERT_EQ(window.fStatus, B_OK);
		auto* distance = dynamic_cast<BControl*>(window.Child("distance"));
		ASSERT_NE(distance, nullptr);
		// Holds only while lossless is off, which is why the setting is put back to 0 at the end.
		EXPECT_TRUE(distance->IsEnabled());
		window.fServer->Click(window.fWindow, window.CenterOf("lossless"));
		ASSERT_TRUE(window.fServer->WaitForIdle());
		EXPECT_EQ(SettingsOf(9).Value("lossless"), 1);
		// The window's thread changes the control's state, so it is read under the lock.
		window.fWindow->Lock();
		EXPECT_FALSE(distance->IsEnabled());
		window.fWindow->Unlock();
		window.fServer->SavePNG(window.fWindow,
			(std::string(LUMO_BINARY_DIR) + "/jxl-settings.png").c_str());
		SettingsOf(9).SetValue("lossless", 0);
	}
}
