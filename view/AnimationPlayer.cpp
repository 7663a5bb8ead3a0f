#include "AnimationPlayer.h"

#include <Errors.h>
#include <FrameSource.h>
#include <OS.h>

AnimationPlayer::AnimationPlayer() : fNextTime(B_INFINITE_TIMEOUT)
{
}

AnimationPlayer::~AnimationPlayer() = default;

bool AnimationPlayer::Start(FrameSource* frames, bigtime_t now)
{
	Stop();
	fFrames.reset(frames);
	if (fFrames == nullptr)
		return false;
	const BBitmap* frame = nullptr;
	bigtime_t delay = 0;
	if (fFrames->NextFrame(&frame, &delay) != B_OK) {
		Stop();
		return false;
	}
	fIndex = 0;
	fPlaysDone = 0;
	fNextTime = now + FrameSource::ShownDelay(delay);
	return true;
}

void AnimationPlayer::Stop()
{
	fFrames.reset();
	fNextTime = B_INFINITE_TIMEOUT;
}

bool AnimationPlayer::IsPlaying() const
{
	return fFrames != nullptr;
}

bigtime_t AnimationPlayer::NextFrameTime() const
{
	return fNextTime;
}

const BBitmap* AnimationPlayer::Advance(bigtime_t now)
{
	if (fFrames == nullptr || now < fNextTime)
		return nullptr;
	const BBitmap* frame = nullptr;
	bigtime_t delay = 0;
	status_t status = fFrames->NextFrame(&frame, &delay);
	int32 index = fIndex + 1;
	if (status == B_ENTRY_NOT_FOUND) {
		fPlaysDone++;
		int32 plays = fFrames->PlayCount();
		if (plays != 0 && fPlaysDone >= plays) {
			Stop();
			return nullptr;
		}
		status = fFrames->Rewind();
		if (status == B_OK)
			status = fFrames->NextFrame(&frame, &delay);
		index = 0;
	}
	if (status != B_OK) {
		Stop();
		return nullptr;
	}
	fIndex = index;
	// The rhythm follows the file's delays; a wake-up that came late starts
	// the next delay from now rather than hurrying the frames after it.
	fNextTime += FrameSource::ShownDelay(delay);
	if (fNextTime <= now)
		fNextTime = now + FrameSource::ShownDelay(delay);
	return frame;
}
