#include <gtest/gtest.h>

#include <ManualClock.h>
#include <OS.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <MenuItem.h>
#include <TextControl.h>

#include "SlideShowDlg.h"
#include "TempDir.h"
#include "ViewerHarness.h"

namespace {

const rgb_color kGrey = {120, 120, 120, 255};

// A directory of images told apart by their widths, text files, and
// FIFOs and links to /dev/zero named like pictures; the names sort in the
// order given.
class Folder {
public:
	explicit Folder(const std::vector<std::string>& names)
	{
		int32 width = 11;
		for (const std::string& name : names) {
			if (name.ends_with(".bmp")) {
				WriteBMP(fDir.PathOf(name), width, 5, kGrey);
				fByWidth[width++] = name;
			} else if (name.find("fifo") != std::string::npos) {
				mkfifo(fDir.PathOf(name).c_str(), 0644);
			} else if (name.find("zero") != std::string::npos) {
				symlink("/dev/zero", fDir.PathOf(name).c_str());
			} else {
				fDir.WriteFile(name, "just text");
			}
		}
	}

	std::string Path(const std::string& name) const { return fDir.PathOf(name); }
	std::string Shown(ViewerHarness& h) const
	{
		auto found = fByWidth.find(h.ShownWidth());
		return found != fByWidth.end() ? found->second : "";
	}
	// The pulses of a slide show run only as the manual clock moves on.
	std::string ShownAfter(ViewerHarness& h, bigtime_t wait) const
	{
		manual_clock_advance(wait);
		h.Idle();
		return Shown(h);
	}

	TempDir fDir;
	std::map<int32, std::string> fByWidth;
};

const uint32 kNext = 'MNne';
const uint32 kBack = 'MNbk';
const uint32 kRandom = 'MNrn';

} // namespace

// Stepping wraps at both ends and drops entries that do not load. Back
// goes on from the entry before a dropped one, so it never passes over a
// loadable image.
TEST(NavigationTest, StepsOverEntriesThatDoNotLoad)
{
	struct Case {
		const char* what;
		std::vector<std::string> names;
		const char* opened;
		std::vector<uint32> steps;
		std::vector<std::string> shown; // after each step
		std::vector<std::string> remaining;
	} cases[] = {
	    {"forwards, wrapping, then over notes",
	     {"a-pic1.bmp", "b-notes.txt", "c-pic2.bmp", "d-pic3.bmp"},
	     "c-pic2.bmp",
	     {kNext, kNext, kNext},
	     {"d-pic3.bmp", "a-pic1.bmp", "c-pic2.bmp"},
	     {"a-pic1.bmp", "c-pic2.bmp", "d-pic3.bmp"}},
	    {"backwards over notes to the image before it",
	     {"a-pic1.bmp", "b-notes.txt", "c-pic2.bmp", "d-pic3.bmp"},
	     "c-pic2.bmp",
	     {kBack},
	     {"a-pic1.bmp"},
	     {"a-pic1.bmp", "c-pic2.bmp", "d-pic3.bmp"}},
	    {"backwards twice from the last",
	     {"a-pic1.bmp", "b-notes.txt", "c-pic2.bmp", "d-pic3.bmp"},
	     "d-pic3.bmp",
	     {kBack, kBack},
	     {"c-pic2.bmp", "a-pic1.bmp"},
	     {"a-pic1.bmp", "c-pic2.bmp", "d-pic3.bmp"}},
	    {"backwards over a first entry wraps to the last",
	     {"a-notes.txt", "b-pic1.bmp", "c-pic2.bmp"},
	     "b-pic1.bmp",
	     {kBack},
	     {"c-pic2.bmp"},
	     {"b-pic1.bmp", "c-pic2.bmp"}},
	    {"the only image reloads",
	     {"a-notes.txt", "b-pic1.bmp"},
	     "b-pic1.bmp",
	     {kNext},
	     {"b-pic1.bmp"},
	     {"b-pic1.bmp"}},
	    {"forwards and back over a FIFO and a device, which are never opened",
	     {"a-pic1.bmp", "b-fifo.jpg", "c-zero.jpg", "d-pic2.bmp", "e-fifo.png"},
	     "a-pic1.bmp",
	     {kNext, kNext, kBack},
	     {"d-pic2.bmp", "a-pic1.bmp", "d-pic2.bmp"},
	     {"a-pic1.bmp", "d-pic2.bmp"}},
	    {"random lands on an image",
	     {"a-notes.txt", "b-pic1.bmp", "c-notes.txt"},
	     "b-pic1.bmp",
	     {kRandom, kRandom, kRandom},
	     {"b-pic1.bmp", "b-pic1.bmp", "b-pic1.bmp"},
	     {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Folder folder(c.names);
		ViewerHarness h({folder.Path(c.opened)});
		for (size_t i = 0; i < c.steps.size(); i++) {
			h.Command(c.steps[i]);
			EXPECT_EQ(folder.Shown(h), c.shown[i]) << "step " << i;
			EXPECT_EQ(h.Current(), c.shown[i]) << "step " << i;
		}
		if (!c.remaining.empty()) {
			EXPECT_EQ(h.ListNames(), c.remaining);
		}
		// Every file is still on disk.
		for (const std::string& name : c.names)
			EXPECT_TRUE(std::filesystem::exists(folder.Path(name)));
	}
}

// When nothing loads any more, forwards and random beep, backwards blanks
// the view; the old picture stays in the view for later redraws.
TEST(NavigationTest, EmptiedListBeepsOrBlanks)
{
	for (uint32 step : {kNext, kRandom, kBack}) {
		SCOPED_TRACE(step == kNext ? "next" : step == kBack ? "back" : "random");
		Folder folder({"a-pic1.bmp", "b-notes.txt"});
		ViewerHarness h({folder.Path("a-pic1.bmp")});
		std::filesystem::remove(folder.Path("a-pic1.bmp"));
		int32 beeps = h.fServer->BeepCount();
		h.fServer->ClearDrawOps(h.fView);

		h.Command(step);
		EXPECT_TRUE(h.ListNames().empty());
		EXPECT_EQ(h.ShownWidth(), 11);
		EXPECT_EQ(h.StatusText(), "Width: 10 Height: 4,  File Name: No File ");
		h.fWindow->Lock();
		BRect bounds = h.fView->Bounds();
		h.fWindow->Unlock();
		bool blanked = false;
		for (const DrawOp& op : h.fServer->DrawOps(h.fView))
			blanked |= op.kind == DrawOp::FILL_RECT && op.destination == bounds;
		EXPECT_EQ(h.fServer->BeepCount() - beeps, step == kBack ? 0 : 1);
		EXPECT_EQ(blanked, step == kBack);

		// Further steps do nothing at all.
		h.Command(step);
		EXPECT_EQ(h.fServer->BeepCount() - beeps, step == kBack ? 0 : 1);
	}
}

class SlideShowTest : public testing::Test {
protected:
	void SetUp() override { manual_clock_enable(1000000000); }
	void TearDown() override { manual_clock_disable(); }
};

// Pulses step only while the slide show runs and an image is shown; every
// load attempt starts the interval anew.
TEST_F(SlideShowTest, PulsesStepAtTheWindowsRate)
{
	Folder folder({"a.bmp", "b.bmp", "c.bmp"});
	ViewerHarness h({folder.Path("a.bmp")});

	EXPECT_EQ(folder.ShownAfter(h, 5000000), "a.bmp");

	h.Command('MSss');
	EXPECT_EQ(folder.ShownAfter(h, 4900000), "a.bmp");
	EXPECT_EQ(folder.ShownAfter(h, 100000), "b.bmp");
	EXPECT_EQ(folder.ShownAfter(h, 5000000), "c.bmp");

	// A failed load three seconds in postpones the next step by a full
	// interval from then.
	std::string junk = folder.fDir.WriteFile("zz-junk.bmp", "nothing");
	manual_clock_advance(3000000);
	h.Idle();
	h.Open({junk});
	EXPECT_EQ(folder.ShownAfter(h, 3000000), "c.bmp");
	EXPECT_EQ(folder.ShownAfter(h, 2000000), "a.bmp");

	// Random order picks among the entries, and the list keeps them all.
	h.fWindow->Lock();
	h.fView->ToggleRand();
	EXPECT_TRUE(h.fView->GetRand());
	h.fWindow->Unlock();
	manual_clock_advance(5000000);
	h.Idle();
	EXPECT_FALSE(folder.Shown(h).empty());
	EXPECT_EQ(h.Current(), folder.Shown(h));

	h.Command('MSss');
	std::string stopped = folder.Shown(h);
	manual_clock_advance(20000000);
	h.Idle();
	EXPECT_EQ(folder.Shown(h), stopped);
}

TEST_F(SlideShowTest, NoImageNoSteps)
{
	ViewerHarness h;
	h.Command('MSss');
	int32 beeps = h.fServer->BeepCount();
	manual_clock_advance(15000000);
	h.Idle();
	EXPECT_EQ(h.ShownWidth(), 0);
	EXPECT_EQ(h.fServer->BeepCount(), beeps);
	EXPECT_EQ(h.StatusText(), " ");
}

// After t the first step comes one full delay later, whatever the phase of
// the pulse was; so after a stop and a new start.
TEST_F(SlideShowTest, StartingRestartsTheInterval)
{
	Folder folder({"a.bmp", "b.bmp", "c.bmp"});
	ViewerHarness h({folder.Path("a.bmp")});

	manual_clock_advance(3000000);
	h.Key("t");
	EXPECT_EQ(folder.ShownAfter(h, 4900000), "a.bmp");
	EXPECT_EQ(folder.ShownAfter(h, 100000), "b.bmp");

	manual_clock_advance(2000000);
	h.Command('MSss');
	h.Command('MSss');
	EXPECT_EQ(folder.ShownAfter(h, 4900000), "b.bmp");
	EXPECT_EQ(folder.ShownAfter(h, 100000), "c.bmp");
}

namespace {

// Types a delay into a dialog opened with e and presses its OK button.
__attribute__((no_sanitize("vptr"))) void SetDelay(ViewerHarness& h, const char* seconds)
{
	h.Key("e");
	SlideShowDlg* dialog = nullptr;
	for (BWindow* window : h.fServer->Windows()) {
		if (!window->Lock())
			continue;
		if (auto* found = dynamic_cast<SlideShowDlg*>(window))
			dialog = found;
		window->Unlock();
	}
	ASSERT_NE(dialog, nullptr);
	dialog->Lock();
	auto* field = dynamic_cast<BTextControl*>(dialog->ChildAt(0)->FindView("Delay"));
	ASSERT_NE(field, nullptr);
	field->SetText(seconds);
	dialog->Unlock();
	h.fServer->Click(dialog, BPoint(55, 45));
	h.Idle();
	dialog->Lock();
	dialog->Quit();
	h.Idle();
}

} // namespace

// Delays beyond what the clock can count: the longest never comes due, even
// with the clock at its very end; the next longest comes due exactly once,
// at its time; Stop stops either.
TEST_F(SlideShowTest, DelaysAtTheEndOfTheClock)
{
	const bigtime_t kEnd = INT64_MAX;
	Folder folder({"a.bmp", "b.bmp", "c.bmp"});
	{
		ViewerHarness h({folder.Path("a.bmp")});
		SetDelay(h, "99999999999999");
		h.Key("t");
		EXPECT_EQ(folder.ShownAfter(h, 0), "a.bmp");
		EXPECT_EQ(folder.ShownAfter(h, kEnd), "a.bmp");
		h.Key("t");
	}

	manual_clock_enable(1000000000);
	ViewerHarness h({folder.Path("a.bmp")});
	SetDelay(h, "9000000000000");
	h.Key("t");
	const bigtime_t delay = 9000000000000LL * 1000000;
	EXPECT_EQ(folder.ShownAfter(h, delay - 1), "a.bmp");
	EXPECT_EQ(folder.ShownAfter(h, 1), "b.bmp");
	// The next one would fall beyond the last microsecond.
	EXPECT_EQ(folder.ShownAfter(h, kEnd), "b.bmp");
	h.Key("t");
	EXPECT_STREQ(h.fWindow->fStartItem->Label(), "Start");
}
