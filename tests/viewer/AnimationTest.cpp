// An animated picture plays in the viewer on the window's clock: frames in
// order with their delays, as often as the file says, in every display
// mode and in the slide show, and Save As writes the frame on screen.

#include <gtest/gtest.h>

#include <Bitmap.h>
#include <FileDecoder.h>
#include <ManualClock.h>
#include <TranslationUtils.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "DecoderPool.h"
#include "TempDir.h"
#include "ViewerHarness.h"

namespace {

const uint32 kRedPixel = 0xffff0000;
const uint32 kLimePixel = 0xff00ff00;
const uint32 kBluePixel = 0xff0000ff;

// Red for 50 ms, lime for 300 ms, blue for 10 ms (shown 100 ms), played
// twice.
std::string MakeAnimation(const TempDir& dir)
{
	std::string path = dir.PathOf("anim.gif");
	std::string command = "/usr/bin/convert -size 40x30 -delay 5 xc:red -delay 30 xc:lime "
	                      "-delay 1 xc:blue -loop 2 '" +
	                      path + "' >/dev/null 2>&1";
	EXPECT_EQ(std::system(command.c_str()), 0);
	return path;
}

// The frame colour that covers most of the window, as it reached the screen.
const char* ScreenColour(ViewerHarness& h)
{
	WindowPixels shot = h.fServer->ReadPixels(h.fWindow);
	int32 red = 0, lime = 0, blue = 0;
	for (uint32 pixel : shot.pixels) {
		red += pixel == kRedPixel;
		lime += pixel == kLimePixel;
		blue += pixel == kBluePixel;
	}
	if (red == 0 && lime == 0 && blue == 0)
		return "none";
	if (red >= lime && red >= blue)
		return "red";
	return lime >= blue ? "lime" : "blue";
}

// Every case runs with frames decoded in this process and forwarded from a
// decoder process.
class AnimationTest : public testing::TestWithParam<bool> {
protected:
	void SetUp() override
	{
		fWasSandboxed = FileDecoder::IsSandboxed();
		FileDecoder::SetSandboxed(GetParam());
		manual_clock_enable(1000000000);
	}
	void TearDown() override
	{
		manual_clock_disable();
		FileDecoder::SetSandboxed(fWasSandboxed);
	}
	bool fWasSandboxed = false;

	void Advance(ViewerHarness& h, bigtime_t delta)
	{
		manual_clock_advance(delta);
		h.Idle();
	}
};

} // namespace

TEST_P(AnimationTest, PlaysItsFramesWithTheirDelaysInEveryMode)
{
	struct Mode {
		const char* name;
		std::function<void(ViewerHarness&)> enter;
	} modes[] = {
	    {"natural", [](ViewerHarness&) {}},
	    {"stretched", [](ViewerHarness& h) { h.Key("l"); }},
	    {"fitted",
	     [](ViewerHarness& h) {
		     h.Key("l");
		     h.Key("a");
	     }},
	    {"full screen", [](ViewerHarness& h) { h.Key("f"); }},
	};
	for (const Mode& mode : modes) {
		SCOPED_TRACE(mode.name);
		TempDir dir;
		std::string path = MakeAnimation(dir);
		ViewerHarness h({path});
		mode.enter(h);
		std::string status = h.StatusText();
		EXPECT_STREQ(ScreenColour(h), "red");

		const struct {
			bigtime_t after;
			const char* colour;
		} steps[] = {
		    {49999, "red"},
		    {1, "lime"},
		    {299999, "lime"},
		    {1, "blue"},
		    // The 10 ms frame is held 100 ms; then the second play.
		    {99999, "blue"},
		    {1, "red"},
		    {50000, "lime"},
		    {300000, "blue"},
		    // Two plays: it stays on the last frame.
		    {100000, "blue"},
		    {10000000, "blue"},
		};
		bigtime_t at = 0;
		for (const auto& step : steps) {
			at += step.after;
			Advance(h, step.after);
			EXPECT_STREQ(ScreenColour(h), step.colour) << "at " << at << " us";
		}
		// The status line keeps the picture's size.
		EXPECT_EQ(h.StatusText(), status);
	}
}

// The slide show keeps its interval while a picture animates in it.
TEST_P(AnimationTest, PlaysInTheSlideShowWithoutChangingTheInterval)
{
	TempDir dir;
	std::string path = MakeAnimation(dir);
	WriteBMP(dir.PathOf("b.bmp"), 7, 5, {0, 0, 0, 255});
	ViewerHarness h({path});
	h.Key("t");
	Advance(h, 50000);
	EXPECT_STREQ(ScreenColour(h), "lime");
	Advance(h, 4900000 - 50000);
	EXPECT_EQ(h.Current(), "anim.gif");
	Advance(h, 100000);
	EXPECT_EQ(h.Current(), "b.bmp");
	EXPECT_EQ(h.ShownWidth(), 7);
	h.Key("t");
}

TEST_P(AnimationTest, SaveAsWritesTheFrameOnScreen)
{
	TempDir dir;
	std::string path = MakeAnimation(dir);
	ViewerHarness h({path});
	Advance(h, 50000);
	ASSERT_STREQ(ScreenColour(h), "lime");

	BMessage save('sfpl');
	translator_id png = 2;
	save.AddData("translator_id", B_RAW_TYPE, &png, sizeof(png), true, 1);
	entry_ref directory;
	ASSERT_EQ(get_ref_for_path(dir.Path().c_str(), &directory), B_OK);
	save.AddRef("directory", &directory);
	save.AddString("name", "frame.png");
	h.fWindow->PostMessage(&save);
	h.Idle();

	std::unique_ptr<BBitmap> saved(BTranslationUtils::GetBitmap(dir.PathOf("frame.png").c_str()));
	ASSERT_NE(saved, nullptr);
	const uint8* pixel = static_cast<const uint8*>(saved->Bits());
	EXPECT_EQ(pixel[2], 0);
	EXPECT_EQ(pixel[1], 255);
	EXPECT_EQ(pixel[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Decoding, AnimationTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
	                         return info.param ? "Sandboxed" : "InProcess";
                         });

// A decoder that crashes in the middle of an animation ends it on the last
// frame that came; the viewer goes on as before.
TEST(AnimationDecoderTest, LastGoodFrameStaysWhenTheDecoderCrashes)
{
	bool wasSandboxed = FileDecoder::IsSandboxed();
	FileDecoder::SetSandboxed(true);
	DecoderPool::Default().SetDecoderPath(LUMO_BINARY_DIR "/lumo-decoder-hostile");
	manual_clock_enable(1000000000);
	{
		TempDir dir;
		// Red, lime, then the decoder crashes (tests/hostile/).
		std::string path = dir.WriteFile("crash.hostile", "LUMO-HOSTILE frames-crash");
		WriteBMP(dir.PathOf("next.bmp"), 7, 5, {0, 0, 0, 255});
		ViewerHarness h({path});
		EXPECT_STREQ(ScreenColour(h), "red");
		for (const char* expected : {"lime", "lime", "lime"}) {
			manual_clock_advance(100000);
			h.Idle();
			EXPECT_STREQ(ScreenColour(h), expected);
		}
		h.Key(" ");
		EXPECT_EQ(h.Current(), "next.bmp");
	}
	manual_clock_disable();
	DecoderPool::Default().SetDecoderPath(DecoderPool::DecoderPath());
	FileDecoder::SetSandboxed(wasSandboxed);
}
