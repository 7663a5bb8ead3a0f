#ifndef ANIMATION_PLAYER_H
#define ANIMATION_PLAYER_H

// Keeps the time of an animated picture: which frame is due when, and how
// many times the animation has played. It owns the frame session and asks
// it for one frame at a time, so the picture is decoded as it is shown.
// The caller's looper wakes at NextFrameTime() and calls Advance().

#include <memory>

#include <SupportDefs.h>

class BBitmap;
class FrameSource;

class AnimationPlayer {
public:
	AnimationPlayer();
	~AnimationPlayer();

	// Takes frames and reads its first frame, which the caller already
	// shows; the second is due one delay after now. False (and nothing
	// plays) when the session cannot give its first frame.
	bool Start(FrameSource* frames, bigtime_t now);
	void Stop();
	bool IsPlaying() const;
	// When the next frame is due; B_INFINITE_TIMEOUT when nothing plays.
	bigtime_t NextFrameTime() const;
	// The frame to show now, when one has come due (owned by the session,
	// valid until the next call); null otherwise. Once the last play has
	// ended, or a frame is broken, the animation stops on the frame shown.
	const BBitmap* Advance(bigtime_t now);
	// The frame shown, counted from 0 at the start of each play.
	int32 FrameIndex() const { return fIndex; }

private:
	std::unique_ptr<FrameSource> fFrames;
	bigtime_t fNextTime;
	int32 fIndex = 0;
	int32 fPlaysDone = 0;
};

#endif
