// The translators' settings views in a real (headless) window: what the
// user sets there reaches the translator and changes the next save.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <CheckBox.h>
#include <HeadlessServer.h>
#include <Message.h>
#include <TextControl.h>
#include <TranslatorRoster.h>
#include <View.h>
#include <Window.h>

#include <JPEGTranslator.h>
#include <LibrarySettingsView.h>
#include <LibraryTranslator.h>
#include <PNGTranslator.h>

namespace {

class SettingsWindow {
public:
	SettingsWindow(translator_id id, BRect* extent)
	{
		fServer = HeadlessServer::Install();
		BView* view = nullptr;
		fStatus = BTranslatorRoster::Default()->MakeConfigurationView(id, nullptr, &view, extent);
		if (fStatus != B_OK || view == nullptr)
			return;
		fView = view;
		fWindow = new BWindow(extent->OffsetToCopy(100, 100), "Translator Settings",
			B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_NOT_ZOOMABLE | B_NOT_RESIZABLE);
		fWindow->AddChild(view);
		fWindow->Show();
		fServer->WaitForIdle();
	}
	~SettingsWindow()
	{
		if (fWindow != nullptr && fWindow->Lock())
			fWindow->Quit();
		if (fServer != nullptr)
			fServer->WaitForIdle();
	}

	BPoint CenterOf(const char* name)
	{
		fWindow->Lock();
		BView* child = fView->FindView(name);
		BRect frame = child != nullptr ? child->Frame() : BRect();
		fWindow->Unlock();
		return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
	}

	HeadlessServer* fServer = nullptr;
	BWindow* fWindow = nullptr;
	BView* fView = nullptr;
	status_t fStatus = B_NO_INIT;
};

} // namespace

TEST(TranslationSettingsView, JPEGQualityAndProgressiveReachTheTranslator)
{
	auto* jpeg = static_cast<JPEGTranslator*>(BTranslatorRoster::Default()->TranslatorFor(1));
	ASSERT_NE(jpeg, nullptr);
	BRect extent(0, 0, 239, 239);
	SettingsWindow settings(1, &extent);
	ASSERT_EQ(settings.fStatus, B_OK);
	ASSERT_NE(settings.fServer, nullptr);
	EXPECT_EQ(extent, BRect(0, 0, 239, 239));

	HeadlessServer* server = settings.fServer;
	server->Click(settings.fWindow, settings.CenterOf("progressive"));
	// Into the quality field, to its end, "90" out and "55" in.
	BPoint field = settings.CenterOf("quality");
	field.x += 60;
	server->Click(settings.fWindow, field);
	server->TypeKey(settings.fWindow, "\x04");
	server->TypeKey(settings.fWindow, "\x08");
	server->TypeKey(settings.fWindow, "\x08");
	server->TypeKey(settings.fWindow, "5");
	server->TypeKey(settings.fWindow, "5");
	ASSERT_TRUE(server->WaitForIdle());
	EXPECT_TRUE(jpeg->Progressive());
	EXPECT_EQ(jpeg->Quality(), 55);

	// Text that is no quality leaves the last good one.
	server->TypeKey(settings.fWindow, "x");
	ASSERT_TRUE(server->WaitForIdle());
	EXPECT_EQ(jpeg->Quality(), 55);

	server->SavePNG(settings.fWindow, (std::string(LUMO_BINARY_DIR) + "/jpeg-settings.png").c_str());
	jpeg->SetQuality(90);
	jpeg->SetProgressive(false);
}

TEST(TranslationSettingsView, PNGCompressionAndInterlaceReachTheTranslator)
{
	auto* png = static_cast<PNGTranslator*>(BTranslatorRoster::Default()->TranslatorFor(2));
	ASSERT_NE(png, nullptr);
	BRect extent(0, 0, 239, 239);
	SettingsWindow settings(2, &extent);
	ASSERT_EQ(settings.fStatus, B_OK);
	HeadlessServer* server = settings.fServer;

	server->Click(settings.fWindow, settings.CenterOf("interlaced"));
	// The compression menu, the view's first control, picks level 9.
	BMessage choose(LibrarySettingsView::kChoiceChanged);
	choose.AddInt32("index", 0);
	choose.AddDouble("value", 9);
	settings.fWindow->PostMessage(&choose, settings.fView);
	ASSERT_TRUE(server->WaitForIdle());
	EXPECT_TRUE(png->Interlaced());
	EXPECT_EQ(png->Compression(), 9);

	server->SavePNG(settings.fWindow, (std::string(LUMO_BINARY_DIR) + "/png-settings.png").c_str());
	png->SetCompression(6);
	png->SetInterlaced(false);
}

TEST(TranslationSettingsView, TranslatorsWithoutSettingsOfferNoView)
{
	for (translator_id id : {3u, 4u, 5u, 99u}) {
		SCOPED_TRACE(id);
		BView* view = nullptr;
		BRect extent(0, 0, 239, 239);
		EXPECT_EQ(BTranslatorRoster::Default()->MakeConfigurationView(id, nullptr, &view, &extent),
			B_NO_TRANSLATOR);
		EXPECT_EQ(view, nullptr);
	}
}

// A number field never shows a value that is not the one in force: a
// number above the range turns into the maximum as it is typed, one below
// it sets the minimum, and Enter puts back the value in force over a
// number below the range or text that is none. Every translator's fields
// behave alike.
TEST(TranslationSettingsView, NumberFieldsKeepTheirValuesInRange)
{
	auto* jpeg = static_cast<JPEGTranslator*>(BTranslatorRoster::Default()->TranslatorFor(1));
	auto* webp = static_cast<LibraryTranslator*>(BTranslatorRoster::Default()->TranslatorFor(7));
	ASSERT_NE(jpeg, nullptr);
	ASSERT_NE(webp, nullptr);
	auto jpegQuality = [&] { return double(jpeg->Quality()); };
	auto webpQuality = [&] { return webp->Settings().Value("quality"); };
	struct Case {
		translator_id id;
		const char* field;
		const char* typed;
		std::function<double()> value;
		double expected;
		const char* shown;
	};
	const Case cases[] = {
		{1, "quality", "500", jpegQuality, 100, "100"},
		{1, "quality", "0\n", jpegQuality, 1, "1"},
		{1, "quality", "q\n", jpegQuality, 90, "90"},
		{7, "quality", "500", webpQuality, 100, "100"},
		{7, "quality", "1000000", webpQuality, 100, "100"},
		{7, "quality", "-4\n", webpQuality, 0, "0"},
		{7, "quality", "55\n", webpQuality, 55, "55"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.field) + " of " + std::to_string(c.id) + " typed " + c.typed);
		jpeg->SetQuality(90);
		webp->Settings().SetValue("quality", 90);
		BRect extent(0, 0, 239, 239);
		SettingsWindow settings(c.id, &extent);
		ASSERT_EQ(settings.fStatus, B_OK);
		HeadlessServer* server = settings.fServer;
		BPoint field = settings.CenterOf(c.field);
		field.x += 60;
		server->Click(settings.fWindow, field);
		server->TypeKey(settings.fWindow, "\x04");
		for (int i = 0; i < 4; i++)
			server->TypeKey(settings.fWindow, "\x08");
		// Emptying the field passes through "9", a good value that is taken
		// as soon as the view sees it: the value in force is set again once
		// the field is empty, so that only what is typed next counts.
		ASSERT_TRUE(server->WaitForIdle());
		jpeg->SetQuality(90);
		webp->Settings().SetValue("quality", 90);
		for (const char* key = c.typed; *key != '\0'; key++)
			server->TypeKey(settings.fWindow, std::string(1, *key).c_str());
		ASSERT_TRUE(server->WaitForIdle());
		EXPECT_EQ(c.value(), c.expected);
		settings.fWindow->Lock();
		auto* control = dynamic_cast<BTextControl*>(settings.fView->FindView(c.field));
		std::string shown = control != nullptr ? control->Text() : "";
		settings.fWindow->Unlock();
		EXPECT_EQ(shown, c.shown);
	}
	jpeg->SetQuality(90);
	webp->Settings().SetValue("quality", 90);
}
