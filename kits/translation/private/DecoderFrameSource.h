#ifndef LUMO_DECODER_FRAME_SOURCE_H
#define LUMO_DECODER_FRAME_SOURCE_H

// Kit-internal: a frame session that runs in a decoder process, which
// keeps the translator's session over the one file it was handed. The
// frames are read straight from the canvas the decoder composes them in.
// Each request has the watchdog's time; a decoder that fails ends the
// session (the frames given before stay good). The process is the
// session's alone, and goes back to the pool to be reaped when the
// session is deleted.

#include <memory>

#include <FrameSource.h>

class BBitmap;
class DecoderProcess;

class DecoderFrameSource : public FrameSource {
public:
	explicit DecoderFrameSource(std::unique_ptr<DecoderProcess> process);
	~DecoderFrameSource() override;

	status_t NextFrame(const BBitmap** outFrame, bigtime_t* outDelay) override;
	status_t Rewind() override;
	int32 PlayCount() const override { return fPlayCount; }

private:
	std::unique_ptr<DecoderProcess> fProcess;
	std::unique_ptr<BBitmap> fFrame;
	int32 fPlayCount = 1;
};

#endif
