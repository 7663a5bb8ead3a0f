#include <gtest/gtest.h>

#include <FilePanel.h>
#include <MenuItem.h>
#include <OS.h>
#include <Translator.h>
#include <TranslatorRoster.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "TempDir.h"
#include "ExtrasTestSupport.h"
#include "ViewerHarness.h"

namespace {

const rgb_color kRed = {200, 30, 30, 255};

bool NavEnabled(ViewerHarness& h)
{
	h.fWindow->Lock();
	bool enabled = h.fWindow->fNextItem->IsEnabled() && h.fWindow->fBackItem->IsEnabled() &&
	               h.fWindow->fRandomItem->IsEnabled();
	h.fWindow->Unlock();
	return enabled;
}

} // namespace

// What the command line leaves on screen: the image of the first path that
// loads, the list of its directory with the cursor on it.
TEST(FileIntakeTest, CommandLine)
{
	TempDir one, two;
	WriteBMP(one.PathOf("a.bmp"), 11, 7, kRed);
	WriteBMP(one.PathOf("b.bmp"), 12, 7, kRed);
	WriteBMP(two.PathOf("c.bmp"), 13, 7, kRed);
	one.WriteFile("notes.txt", "not an image");

	struct Case {
		const char* what;
		std::vector<std::string> args;
		int32 shownWidth;
		std::string current;
		size_t listed;
	} cases[] = {
	    {"no arguments", {}, 0, "", 0},
	    {"one image", {one.PathOf("b.bmp")}, 12, "b.bmp", 3},
	    {"two directories: the first path wins",
	     {one.PathOf("a.bmp"), two.PathOf("c.bmp")},
	     11,
	     "a.bmp",
	     3},
	    {"a path that does not exist", {one.PathOf("missing.bmp")}, 0, "", 0},
	    {"not an image, nothing before", {one.PathOf("notes.txt")}, 0, "", 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Counted before the program starts: the command line is taken in
		// while the harness is being built.
		int32 beeps = HeadlessServer::Install()->BeepCount();
		ViewerHarness h(c.args);
		EXPECT_EQ(h.ShownWidth(), c.shownWidth);
		EXPECT_EQ(h.Current(), c.current);
		EXPECT_EQ(h.ListNames().size(), c.listed);
		EXPECT_EQ(NavEnabled(h), c.shownWidth != 0);
		EXPECT_EQ(h.fServer->BeepCount(), beeps);
		if (c.shownWidth == 0) {
			EXPECT_EQ(h.StatusText(), " ");
		}
	}
}

TEST(FileIntakeTest, SeveralRefsLoadFromLastToFirst)
{
	TempDir one, two;
	WriteBMP(one.PathOf("a.bmp"), 11, 7, kRed);
	WriteBMP(two.PathOf("z.bmp"), 13, 7, kRed);
	ViewerHarness h;
	h.Open({one.PathOf("a.bmp"), two.PathOf("z.bmp")});
	EXPECT_EQ(h.ShownWidth(), 11);
	EXPECT_EQ(h.ListNames(), std::vector<std::string>{"a.bmp"});
	EXPECT_EQ(h.StatusText(), "Width: 10 Height: 6,  File Name: a.bmp ");
	EXPECT_TRUE(NavEnabled(h));
}

// A file from outside that does not load leaves everything as it was: the
// shown picture, the list and its cursor; nothing leaves the sequence.
TEST(FileIntakeTest, FailedFileChangesNothing)
{
	TempDir dir, other;
	WriteBMP(dir.PathOf("a.bmp"), 11, 7, kRed);
	WriteBMP(dir.PathOf("b.bmp"), 12, 7, kRed);
	std::string junk = other.WriteFile("junk.png", "no picture in here");
	ViewerHarness h({dir.PathOf("b.bmp")});
	std::string status = h.StatusText();

	h.Open({junk});
	EXPECT_EQ(h.ShownWidth(), 12);
	EXPECT_EQ(h.Current(), "b.bmp");
	EXPECT_EQ(h.ListNames(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
	EXPECT_EQ(h.StatusText(), status);
	EXPECT_TRUE(std::filesystem::exists(junk));
}

// Each file from outside is loaded with the main window locked by the
// application's thread, so the window's own thread cannot touch the view or
// its list meanwhile; the lock is given back once the files are done.
namespace {

// A translator that holds up the look at a file beginning with its magic
// until the test lets it go, and then calls it not its own. Added to the
// default roster once; other data passes it by.
class StallingTranslator : public BTranslator {
public:
	static StallingTranslator* Installed()
	{
		static StallingTranslator* sInstalled = [] {
			auto* stalling = new StallingTranslator;
			BTranslatorRoster::Default()->AddTranslator(stalling);
			return stalling;
		}();
		return sInstalled;
	}
	static constexpr char kMagic[] = "LUMO-STALL";

	void Release()
	{
		std::lock_guard<std::mutex> lock(fLock);
		fReleased = true;
		fChanged.notify_all();
	}

	const char* TranslatorName() const override { return "Stalling"; }
	const char* TranslatorInfo() const override { return "Holds up a load, for tests"; }
	int32 TranslatorVersion() const override { return 100; }
	const translation_format* InputFormats(int32* outCount) const override
	{
		*outCount = 0;
		return nullptr;
	}
	// Decodes, as far as the roster knows; no save menu lists it.
	const translation_format* OutputFormats(int32* outCount) const override
	{
		static const translation_format kBitmap
			= make_format(B_TRANSLATOR_BITMAP, B_TRANSLATOR_BITMAP, "Bitmap");
		*outCount = 1;
		return &kBitmap;
	}
	status_t Identify(BPositionIO* source, const translation_format*, BMessage*, translator_info*,
		uint32) override
	{
		char head[sizeof(kMagic) - 1];
		if (source->Read(head, sizeof(head)) != ssize_t(sizeof(head))
			|| memcmp(head, kMagic, sizeof(head)) != 0)
			return B_NO_TRANSLATOR;
		std::unique_lock<std::mutex> lock(fLock);
		fChanged.wait(lock, [this] { return fReleased; });
		fReleased = false;
		return B_NO_TRANSLATOR;
	}
	status_t Translate(BPositionIO*, const translator_info*, BMessage*, uint32,
		BPositionIO*) override
	{
		return B_NO_TRANSLATOR;
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fReleased = false;
};

} // namespace

TEST(FileIntakeTest, LoadsWithTheWindowLocked)
{
	TempDir dir;
	WriteBMP(dir.PathOf("a.bmp"), 11, 7, kRed);
	// The load of this entry stands still until the test lets it go on.
	std::string stall = dir.WriteFile("stall.bmp", StallingTranslator::kMagic);
	StallingTranslator* stalling = StallingTranslator::Installed();
	ViewerHarness h;
	thread_id appThread = h.fApp->Thread();

	BMessage refs(B_REFS_RECEIVED);
	for (const std::string& path : {dir.PathOf("a.bmp"), stall}) {
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK);
		refs.AddRef("refs", &ref);
	}
	h.fApp->PostMessage(&refs);
	bool heldWhileLoading = false;
	for (int i = 0; i < 20000 && !heldWhileLoading; i++) {
		heldWhileLoading = h.fWindow->LockingThread() == appThread;
		if (!heldWhileLoading)
			snooze(500);
	}
	stalling->Release();
	h.Idle();

	EXPECT_TRUE(heldWhileLoading);
	EXPECT_NE(h.fWindow->LockingThread(), appThread);
	EXPECT_EQ(h.ShownWidth(), 11);
	EXPECT_EQ(h.Current(), "a.bmp");
}

TEST(FileIntakeTest, RefsMessagesWithoutReferencesAreIgnored)
{
	TempDir dir;
	WriteBMP(dir.PathOf("a.bmp"), 11, 7, kRed);
	ViewerHarness h({dir.PathOf("a.bmp")});

	BMessage empty(B_REFS_RECEIVED);
	h.fApp->PostMessage(&empty);
	BMessage wrongType(B_REFS_RECEIVED);
	wrongType.AddString("refs", dir.PathOf("a.bmp").c_str());
	h.fApp->PostMessage(&wrongType);
	h.Idle();
	EXPECT_EQ(h.ShownWidth(), 11);
	EXPECT_EQ(h.Current(), "a.bmp");
}

// Open... goes to the application, which shows its one Open panel, however
// often it is chosen; the panel's choice arrives as a refs message.
TEST(FileIntakeTest, OpenShowsTheOnePanel)
{
	ViewerHarness h;
	ASSERT_NE(h.fApp->fOpenPanel, nullptr);
	EXPECT_FALSE(h.fApp->fOpenPanel->IsShowing());
	BWindow* panelWindow = h.fApp->fOpenPanel->Window();
	int32 windows = h.fApp->CountWindows();
	for (int i = 0; i < 2; i++) {
		h.fWindow->Lock();
		h.fWindow->fOpenItem->Invoke();
		h.fWindow->Unlock();
		h.Idle();
		EXPECT_TRUE(h.fApp->fOpenPanel->IsShowing());
		EXPECT_EQ(h.fApp->fOpenPanel->Window(), panelWindow);
		EXPECT_EQ(h.fApp->CountWindows(), windows);
	}
	EXPECT_EQ(h.fApp->fOpenPanel->PanelMode(), B_OPEN_PANEL);
}
