#ifndef LUMO_FRAME_SOURCE_H
#define LUMO_FRAME_SOURCE_H

// A session over an animated picture: its frames one by one, each composed
// on the full canvas (disposal and blending applied), with its delay, and
// the number of times the whole animation plays. The decoder's state is
// kept between frames, so a long animation never holds more than the
// canvas and what its disposal needs; nothing here knows whether it runs in
// this process or is forwarded from a decoder process.

#include <SupportDefs.h>

class BBitmap;

class FrameSource {
public:
	virtual ~FrameSource() = default;

	// Composes the next frame. B_OK: *outFrame is the canvas (B_RGBA32,
	// straight alpha, the picture's full size), owned by the source and
	// valid until the next call, and *outDelay its delay as the file gives
	// it, in microseconds. B_ENTRY_NOT_FOUND once every frame has been
	// given; Rewind() starts again. Any other status is a broken frame:
	// the frames before it stay good, the session is over.
	virtual status_t NextFrame(const BBitmap** outFrame, bigtime_t* outDelay) = 0;
	// Back before the first frame.
	virtual status_t Rewind() = 0;
	// How many times the animation plays in all; 0 for ever. Known once
	// the first frame has been given.
	virtual int32 PlayCount() const = 0;

	// The delay a frame is shown for: a file's delay under 20 ms is taken
	// as 100 ms, as browsers do, since such files were made for them.
	static bigtime_t ShownDelay(bigtime_t fileDelay)
	{
		return fileDelay < 20000 ? 100000 : fileDelay;
	}
};

#endif
