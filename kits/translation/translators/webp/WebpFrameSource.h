#ifndef LUMO_WEBP_FRAME_SOURCE_H
#define LUMO_WEBP_FRAME_SOURCE_H

// The frames of an animated WebP through libwebp's WebPAnimDecoder, which
// composes each on the canvas with its blending and disposal. The file's
// bytes stay in memory for the decoder; beside them, the decoder's canvas
// and the one given out.

#include <memory>
#include <vector>

#include <FrameSource.h>

class BBitmap;
class BPositionIO;
class ColorTransform;
struct WebPAnimDecoder;

class WebpFrameSource : public FrameSource {
public:
	~WebpFrameSource() override;

	// A session over source (taken), or B_NO_TRANSLATOR for a WebP of one
	// frame.
	static status_t Open(BPositionIO* source, FrameSource** outFrames);

	status_t NextFrame(const BBitmap** outFrame, bigtime_t* outDelay) override;
	status_t Rewind() override;
	int32 PlayCount() const override { return fPlayCount; }

private:
	WebpFrameSource() = default;

	std::vector<uint8> fData;
	WebPAnimDecoder* fDecoder = nullptr;
	std::unique_ptr<BBitmap> fCanvas;
	// From the file's ICC profile to sRGB, as its still picture is shown.
	std::shared_ptr<const ColorTransform> fTransform;
	int32 fPlayCount = 0;
	int fLastTimestamp = 0;
};

#endif
