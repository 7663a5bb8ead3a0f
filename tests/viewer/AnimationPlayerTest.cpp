// The player reads frames on a thread of its own, one ahead of the frame
// shown, so that a frame slow to decode never holds up the window: driven
// here with the real clock by a frame source the test lets through one
// frame at a time.

#include <gtest/gtest.h>

#include <Bitmap.h>
#include <FrameSource.h>
#include <OS.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "AnimationPlayer.h"

namespace {

// What the test and the frame source share.
struct Gate {
	std::mutex lock;
	std::condition_variable changed;
	int32 asked = 0;   // NextFrame calls begun
	int32 allowed = 0; // calls let through
	int32 wakes = 0;

	// Waits for a count to reach a value; a generous guard against a
	// hang, not a measure of speed.
	bool WaitFor(const int32& count, int32 value)
	{
		std::unique_lock<std::mutex> guard(lock);
		return changed.wait_for(guard, std::chrono::seconds(20), [&] { return count >= value; });
	}
	void Allow(int32 calls)
	{
		std::lock_guard<std::mutex> guard(lock);
		allowed = calls;
		changed.notify_all();
	}
};

// Three 1 x 1 frames of 100 ms, their pixel their number.
class GatedFrames : public FrameSource {
public:
	explicit GatedFrames(std::shared_ptr<Gate> gate)
	    : fGate(std::move(gate)), fCanvas(BRect(0, 0, 0, 0), B_RGBA32)
	{
	}

	status_t NextFrame(const BBitmap** outFrame, bigtime_t* outDelay) override
	{
		{
			std::unique_lock<std::mutex> guard(fGate->lock);
			int32 call = ++fGate->asked;
			fGate->changed.notify_all();
			fGate->changed.wait(guard, [&] { return fGate->allowed >= call; });
		}
		if (fNext >= 3)
			return B_ENTRY_NOT_FOUND;
		*static_cast<uint32*>(fCanvas.WritableBits()) = uint32(fNext++);
		*outFrame = &fCanvas;
		*outDelay = 100000;
		return B_OK;
	}
	status_t Rewind() override
	{
		fNext = 0;
		return B_OK;
	}
	int32 PlayCount() const override { return 0; }

private:
	std::shared_ptr<Gate> fGate;
	BBitmap fCanvas;
	int32 fNext = 0;
};

class AnimationPlayerTest : public testing::Test {
protected:
	void SetUp() override
	{
		fPlayer.Start([gate = fGate] { return new GatedFrames(gate); }, 0,
		              [gate = fGate] {
			              std::lock_guard<std::mutex> guard(gate->lock);
			              gate->wakes++;
			              gate->changed.notify_all();
		              });
	}
	void TearDown() override
	{
		// Whatever the reader waits for, it may go now.
		fGate->Allow(1000);
		fPlayer.Stop();
	}

	// The frame shown by an Advance at `now`, -1 for none.
	int32 AdvanceAt(bigtime_t now)
	{
		int32 shown = -1;
		fPlayer.Advance(now, [&](const BBitmap* frame) {
			shown = int32(*static_cast<const uint32*>(frame->Bits()));
		});
		return shown;
	}

	// The frame shown at `now` once it has been read: a frame not read
	// yet is shown on the wake-up the player sends when it comes.
	int32 ShowWhenRead(bigtime_t now)
	{
		for (int attempt = 0; attempt < 4; attempt++) {
			int32 wakes;
			{
				std::lock_guard<std::mutex> guard(fGate->lock);
				wakes = fGate->wakes;
			}
			if (int32 shown = AdvanceAt(now); shown >= 0)
				return shown;
			if (!fGate->WaitFor(fGate->wakes, wakes + 1))
				return -1;
		}
		return -1;
	}

	std::shared_ptr<Gate> fGate = std::make_shared<Gate>();
	AnimationPlayer fPlayer;
};

} // namespace

TEST_F(AnimationPlayerTest, ReadsTheNextFrameWhileTheShownOneIsOnScreen)
{
	fGate->Allow(1000);
	// The first frame, then the second read before it is due.
	ASSERT_TRUE(fGate->WaitFor(fGate->asked, 2));
	EXPECT_EQ(fPlayer.NextFrameTime(), 100000);
	EXPECT_EQ(AdvanceAt(99999), -1);
	EXPECT_EQ(ShowWhenRead(100000), 1);
	// The third, read as soon as the second was shown.
	ASSERT_TRUE(fGate->WaitFor(fGate->asked, 3));
	EXPECT_EQ(fPlayer.NextFrameTime(), 200000);
	EXPECT_EQ(ShowWhenRead(200000), 2);
	// Then the second play, from the first frame.
	ASSERT_TRUE(fGate->WaitFor(fGate->asked, 5));
	EXPECT_EQ(ShowWhenRead(300000), 0);
}

TEST_F(AnimationPlayerTest, ASlowFrameDoesNotHoldUpTheCaller)
{
	fGate->Allow(1);
	ASSERT_TRUE(fGate->WaitFor(fGate->asked, 2)); // stuck in the second frame
	// Long past its time, the frame is not there: the caller goes on, and
	// is not woken for it on the clock.
	EXPECT_EQ(AdvanceAt(5000000), -1);
	EXPECT_EQ(fPlayer.NextFrameTime(), B_INFINITE_TIMEOUT);
	EXPECT_TRUE(fPlayer.IsPlaying());

	fGate->Allow(2);
	ASSERT_TRUE(fGate->WaitFor(fGate->wakes, 1));
	EXPECT_LE(fPlayer.NextFrameTime(), 5000000);
	EXPECT_EQ(AdvanceAt(5000000), 1);
	// The late frame starts its delay when it is shown.
	EXPECT_EQ(fPlayer.NextFrameTime(), 5100000);
}

// A session still being opened leaves the caller free as well.
TEST_F(AnimationPlayerTest, OpeningDoesNotHoldUpTheCaller)
{
	ASSERT_TRUE(fGate->WaitFor(fGate->asked, 1)); // stuck in the first frame
	EXPECT_EQ(AdvanceAt(5000000), -1);
	EXPECT_EQ(fPlayer.NextFrameTime(), B_INFINITE_TIMEOUT);
	fGate->Allow(1000);
	ASSERT_TRUE(fGate->WaitFor(fGate->wakes, 1));
	EXPECT_EQ(ShowWhenRead(5000000), 1);
}
