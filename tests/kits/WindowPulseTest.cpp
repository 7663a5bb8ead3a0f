// Pulses on a clock the test drives: each view with B_PULSE_NEEDED gets
// Pulse() every interval, SetPulseRate starts a new interval even with the
// same rate, and a rate of 0 stops them.

#include <atomic>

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
