// When the system gives no more threads (a small ulimit -u, a full thread
// table), every thread the kits start goes through lumo::start_thread,
// which turns the failure into a status: a window stays hidden until it
// can run, the text engine does without its head start, and the display
// server ends the program with its reason instead of an uncaught
// std::system_error.

#include <cstdlib>
#include <thread>
#include <unistd.h>

#include <Font.h>

#include "FontEngine.h"
#include "SdlBackend.h"
#include "ThreadStart.h"
#include "WindowTestSupport.h"

class ThreadLimitTest : public HeadlessTest {};

TEST_F(ThreadLimitTest, WindowWithoutAThreadStaysHiddenUntilItGetsOne)
{
	auto* window = new BWindow(BRect(0, 0, 99, 99), "no thread", B_TITLED_WINDOW, 0);
	lumo::limit_thread_starts_for_tests(0);
	window->Show();
	lumo::limit_thread_starts_for_tests(-1);
	EXPECT_TRUE(window->IsHidden());
	EXPECT_EQ(window->Thread(), -1);

	Shown(window);
	EXPECT_FALSE(window->IsHidden());
	EXPECT_GT(window->Thread(), 0);
	Close(window);
}

// These run in a fresh process each: the warm-up happens once a process,
// and the display server cannot be taken down again.
TEST(ThreadLimitDeathTest, TextEngineWarmUpTakesItsThreadFromTheKits)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
	    {
		    lumo::limit_thread_starts_for_tests(1);
		    font_engine_warm_up();
		    // The warm-up took the one start there was.
		    std::thread probe;
		    bool started = lumo::start_thread(&probe, [] {}) == B_OK;
		    if (started)
			    probe.join();
		    lumo::limit_thread_starts_for_tests(0);
		    font_engine_warm_up();
		    BFont font(be_plain_font);
		    _exit(!started && font.StringWidth("Lumo") > 0 ? 0 : 1);
	    },
	    ::testing::ExitedWithCode(0), "");
}

TEST(ThreadLimitDeathTest, DisplayServerWithoutAThreadEndsWithItsReason)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
	    {
		    setenv("DISPLAY", ":4242", 1);
		    unsetenv("WAYLAND_DISPLAY");
		    lumo::limit_thread_starts_for_tests(0);
		    lumo::SdlBackend::Start();
		    _exit(0);
	    },
	    ::testing::ExitedWithCode(1), "no thread can be started for the display server");
}
