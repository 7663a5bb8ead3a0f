// Pulses on a clock the test drives: each view with B_PULSE_NEEDED gets
// Pulse() every interval, SetPulseRate starts a new interval even with the
// same rate, and a rate of 0 stops them.

#include <atomic>
#include <cstdint>
#include <vector>

#include <ManualClock.h>

#include "WindowTestSupport.h"

class WindowPulseTest : public HeadlessTest {
protected:
	void SetUp() override
	{
		HeadlessTest::SetUp();
		manual_clock_enable(10000000);
	}
	void TearDown() override { manual_clock_disable(); }
};

TEST_F(WindowPulseTest, SetPulseRateRestartsTheInterval)
{
	auto* window = new BWindow(BRect(0, 0, 99, 99), "pulse", B_TITLED_WINDOW, 0);
	auto* pulsing = new HookView(window->Bounds(), "pulsing", B_FOLLOW_ALL_SIDES, B_PULSE_NEEDED);
	auto* quiet = new HookView(BRect(0, 0, 9, 9), "quiet");
	std::atomic<int32> pulses{0};
	pulsing->onPulse = [&] { pulses++; };
	quiet->onPulse = [&] { ADD_FAILURE() << "a view without B_PULSE_NEEDED pulsed"; };
	window->AddChild(pulsing);
	window->AddChild(quiet);
	window->SetPulseRate(1000000);
	Shown(window);

	manual_clock_advance(600000);
	EXPECT_EQ(pulses.load(), 0);
	// The same rate again: the next pulse is a full second from now.
	window->Lock();
	window->SetPulseRate(window->PulseRate());
	window->Unlock();
	manual_clock_advance(600000);
	EXPECT_EQ(pulses.load(), 0);
	manual_clock_advance(400000);
	EXPECT_EQ(pulses.load(), 1);
	manual_clock_advance(1000000);
	EXPECT_EQ(pulses.load(), 2);

	window->Lock();
	window->SetPulseRate(0);
	window->Unlock();
	manual_clock_advance(5000000);
	EXPECT_EQ(pulses.load(), 2);

	window->Lock();
	window->SetPulseRate(2000000);
	window->Unlock();
	manual_clock_advance(1999999);
	EXPECT_EQ(pulses.load(), 2);
	manual_clock_advance(1);
	EXPECT_EQ(pulses.load(), 3);
	Close(window);
}

// At the ends of the 64-bit clock the pulse times saturate: a pulse that
// would fall beyond the last microsecond never comes, and none comes early.
TEST_F(WindowPulseTest, RatesAtTheEndsOfTheClockNeverWrapRound)
{
	const bigtime_t kEnd = INT64_MAX;
	const bigtime_t kSecond = 1000000;
	struct Step {
		bigtime_t advance;
		int32 pulses;  // counted from the start
	};
	struct Case {
		const char* what;
		bigtime_t start;
		bigtime_t rate;
		std::vector<Step> steps;
	} cases[] = {
		{"the longest delay the dialog sets", 10 * kSecond, kEnd, {{0, 0}, {kEnd, 0}}},
		{"a pulse due at the last microsecond", 10 * kSecond, kEnd - 10 * kSecond, {{kEnd, 0}}},
		{"a pulse due just before it", 10 * kSecond, kEnd - 10 * kSecond - 1,
			{{kEnd - 10 * kSecond - 2, 0}, {1, 1}, {kEnd, 1}}},
		{"a rate that runs into the end", kEnd - 2 * kSecond, kSecond,
			{{kSecond, 1}, {kSecond, 1}, {kEnd, 1}}},
	};
	for (const Case& c : cases) {
		manual_clock_enable(c.start);
		auto* window = new BWindow(BRect(0, 0, 99, 99), "pulse", B_TITLED_WINDOW, 0);
		auto* view = new HookView(window->Bounds(), "pulsing", B_FOLLOW_ALL_SIDES, B_PULSE_NEEDED);
		std::atomic<int32> pulses{0};
		view->onPulse = [&] { pulses++; };
		window->AddChild(view);
		window->SetPulseRate(c.rate);
		Shown(window);
		for (const Step& step : c.steps) {
			manual_clock_advance(step.advance);
			EXPECT_EQ(pulses.load(), step.pulses) << c.what << ", at " << system_time();
		}
		Close(window);
		Idle();
	}
}
