#ifndef ANIMATION_PLAYER_H
#define ANIMATION_PLAYER_H

// Keeps the time of an animated picture: which frame is due when, and how
// many times the animation has played. It opens the frame session and
// reads each frame on a thread of its own, one frame ahead of the one
// shown, so the picture is decoded as it is shown and a slow frame never
// holds up the caller's looper. The caller's looper wakes at
// NextFrameTime() and calls Advance().
//
// A frame that is due but not decoded yet is waited for only while the
// clock is driven by hand (tests), where no real time passes for it to
// come; otherwise the caller carries on and is woken when it comes.

#include <functional>
#include <memory>
#include <thread>

#include <SupportDefs.h>

class BBitmap;
class FrameSource;

class AnimationPlayer {
public:
	// Opens the session, on the player's thread (null: nothing plays).
	using Opener = std::function<FrameSource*()>;
	// Asks the caller's looper, from any thread, to read NextFrameTime()
	// again: a frame that was late has come, or the session ended.
	using Waker = std::function<void()>;
	// Shows a frame; the frame is the session's, valid during the call.
	using Shower = std::function<void(const BBitmap*)>;

	AnimationPlayer();
	~AnimationPlayer();

	// Plays what open gives, whose first frame the caller shows already:
	// the second is due one delay of the first after now. Nothing plays
	// when the session cannot give its first frame.
	void Start(Opener open, bigtime_t now, Waker wake);
	void Stop();
	bool IsPlaying() const;
	// When the next frame is due, or the earliest it can be while the
	// session is being opened; B_INFINITE_TIMEOUT when nothing plays or
	// the frame due has not come yet (the waker then tells).
	bigtime_t NextFrameTime() const;
	// Shows the frame that has come due, if any, through show; true when
	// one was shown. Once the last play has ended, or a frame is broken,
	// the animation stops on the frame shown.
	bool Advance(bigtime_t now, const Shower& show);
	// The frame shown, counted from 0 at the start of each play.
	int32 FrameIndex() const { return fIndex; }

private:
	struct Shared;
	static void Read(std::shared_ptr<Shared> shared, Opener open, Waker wake);

	std::shared_ptr<Shared> fShared;
	std::thread fReader;
	bigtime_t fStartTime = 0;
	bigtime_t fNextTime;
	bool fTimed = false; // fNextTime follows the delays read
	int32 fIndex = 0;
};

#endif
