#include "AnimationPlayer.h"

#include <condition_variable>
#include <mutex>

#include <Errors.h>
#include <FrameSource.h>
#include <ManualClock.h>
#include <OS.h>

namespace {

// No frame is shown for less (FrameSource::ShownDelay): the earliest the
// second frame can be due while the first one's delay is not known.
constexpr bigtime_t kShortestDelay = 20000;

} // namespace

// What the caller's looper and the reader thread share, under fLock. The
// reader decodes a frame only when the caller is done with the last one,
// since a session composes every frame on the same canvas.
struct AnimationPlayer::Shared {
	std::mutex lock;
	std::condition_variable changed;
	bool stopped = false;
	bool reading = true; // the reader is in the session's code
	bool wanted = false; // the caller showed the frame read: read the next
	bool firstKnown = false;
	bigtime_t firstDelay = 0;
	// The frame read ahead, until it is shown.
	bool ready = false;
	const BBitmap* frame = nullptr;
	bigtime_t delay = 0;
	int32 index = 0;
	// No frame will come: the last play is over, or the session broke.
	bool ended = false;
	// The caller found the frame due missing: wake it when it comes.
	bool late = false;
};

AnimationPlayer::AnimationPlayer() : fNextTime(B_INFINITE_TIMEOUT)
{
}

AnimationPlayer::~AnimationPlayer()
{
	Stop();
}

void AnimationPlayer::Start(Opener open, bigtime_t now, Waker wake)
{
	Stop();
	auto shared = std::make_shared<Shared>();
	try {
		fReader = std::thread(Read, shared, std::move(open), std::move(wake));
	} catch (...) {
		return; // no thread to read with: the first frame stays
	}
	fShared = std::move(shared);
	fStartTime = now;
	fTimed = false;
	fIndex = 0;
	fNextTime = now + kShortestDelay;
}

void AnimationPlayer::Read(std::shared_ptr<Shared> shared, Opener open, Waker wake)
{
	Shared& s = *shared;
	std::unique_ptr<FrameSource> frames(open());
	const BBitmap* frame = nullptr;
	bigtime_t delay = 0;
	status_t status = frames != nullptr ? frames->NextFrame(&frame, &delay) : B_NO_INIT;
	bool wakeCaller;
	{
		std::lock_guard<std::mutex> lock(s.lock);
		s.reading = false;
		s.firstKnown = status == B_OK;
		s.firstDelay = delay;
		s.ended = status != B_OK;
		s.wanted = status == B_OK;
		wakeCaller = s.late && !s.stopped;
		s.late = false;
		s.changed.notify_all();
	}
	// The caller's looper may be gone by now: waking a looper is safe
	// whether or not it still exists.
	if (wakeCaller)
		wake();
	int32 index = 0;
	int32 playsDone = 0;
	while (true) {
		{
			std::unique_lock<std::mutex> lock(s.lock);
			s.changed.wait(lock, [&] { return s.stopped || s.wanted || s.ended; });
			if (s.stopped || s.ended)
				break;
			s.wanted = false;
			s.reading = true;
		}
		status = frames->NextFrame(&frame, &delay);
		index++;
		if (status == B_ENTRY_NOT_FOUND) {
			playsDone++;
			int32 plays = frames->PlayCount();
			if (plays != 0 && playsDone >= plays) {
				status = B_ENTRY_NOT_FOUND;
			} else {
				status = frames->Rewind();
				if (status == B_OK)
					status = frames->NextFrame(&frame, &delay);
				index = 0;
			}
		}
		{
			std::lock_guard<std::mutex> lock(s.lock);
			s.reading = false;
			if (s.stopped)
				break;
			s.ready = status == B_OK;
			s.ended = status != B_OK;
			s.frame = frame;
			s.delay = delay;
			s.index = index;
			wakeCaller = s.late;
			s.late = false;
			s.changed.notify_all();
		}
		if (wakeCaller)
			wake();
	}
}

void AnimationPlayer::Stop()
{
	if (fShared == nullptr)
		return;
	bool reading;
	{
		std::lock_guard<std::mutex> lock(fShared->lock);
		fShared->stopped = true;
		reading = fShared->reading;
		fShared->changed.notify_all();
	}
	// A reader in the middle of a frame finishes it on its own (a decoder
	// process has the watchdog's time for it): the picture that follows
	// does not wait for it.
	if (reading)
		fReader.detach();
	else
		fReader.join();
	fShared.reset();
	fNextTime = B_INFINITE_TIMEOUT;
}

bool AnimationPlayer::IsPlaying() const
{
	return fShared != nullptr;
}

bigtime_t AnimationPlayer::NextFrameTime() const
{
	if (fShared == nullptr)
		return B_INFINITE_TIMEOUT;
	std::lock_guard<std::mutex> lock(fShared->lock);
	if (fShared->late)
		return B_INFINITE_TIMEOUT;
	if (fShared->firstKnown && !fTimed)
		return fStartTime + FrameSource::ShownDelay(fShared->firstDelay);
	return fNextTime;
}

bool AnimationPlayer::Advance(bigtime_t now, const Shower& show)
{
	if (fShared == nullptr || now < NextFrameTime())
		return false;
	Shared& s = *fShared;
	std::unique_lock<std::mutex> lock(s.lock);
	bool waits = manual_clock_enabled();
	auto come = [&] {
		if (!s.firstKnown && !s.ended) {
			if (!waits)
				return false;
			s.changed.wait(lock, [&] { return s.firstKnown || s.ended; });
		}
		if (s.firstKnown && !fTimed) {
			fNextTime = fStartTime + FrameSource::ShownDelay(s.firstDelay);
			fTimed = true;
		}
		if (now < fNextTime)
			return false;
		if (!s.ready && !s.ended) {
			if (!waits)
				return false;
			s.changed.wait(lock, [&] { return s.ready || s.ended; });
		}
		return true;
	};
	if (!come()) {
		// Told to wake when it comes, unless it is simply not due yet.
		s.late = !s.firstKnown || (now >= fNextTime && !s.ready && !s.ended);
		return false;
	}
	if (!s.ready) {
		lock.unlock();
		Stop();
		return false;
	}
	const BBitmap* frame = s.frame;
	bigtime_t delay = FrameSource::ShownDelay(s.delay);
	fIndex = s.index;
	s.ready = false;
	lock.unlock();
	// The rhythm follows the file's delays; a wake-up that came late starts
	// the next delay from now rather than hurrying the frames after it.
	fNextTime += delay;
	if (fNextTime <= now)
		fNextTime = now + delay;
	show(frame);
	// Only now may the reader write the canvas again.
	if (fShared != nullptr) {
		std::lock_guard<std::mutex> guard(fShared->lock);
		fShared->wanted = true;
		fShared->changed.notify_all();
	}
	return true;
}
