#ifndef LUMO_JXL_FRAME_SOURCE_H
#define LUMO_JXL_FRAME_SOURCE_H

// The frames of an animated JPEG XL through libjxl, which composes
// (coalesces) each one on the full canvas. The decoder goes on from frame
// to frame over the file's bytes, held in memory; beside them, one
// frame's pixels and the canvas.

#include <memory>
#include <vector>

#include <FrameSource.h>

class BBitmap;
class ColorTransform;
class BPositionIO;
struct JxlDecoderStruct;

class JxlFrameSource : public FrameSource {
public:
	~JxlFrameSource() override;

	// A session over source (taken) when it is an animation;
	// B_NO_TRANSLATOR for a still picture.
	static status_t Open(BPositionIO* source, FrameSource** outFrames);

	status_t NextFrame(const BBitmap** outFrame, bigtime_t* outDelay) override;
	status_t Rewind() override;
	int32 PlayCount() const override { return fPlayCount; }

private:
	JxlFrameSource() = default;
	status_t _Start();

	std::vector<uint8> fData;
	JxlDecoderStruct* fDecoder = nullptr;
	std::unique_ptr<BBitmap> fCanvas;
	// From the colour space libjxl hands the frames in to sRGB; null when
	// it hands them as sRGB itself.
	std::shared_ptr<const ColorTransform> fTransform;
	std::vector<uint8> fPixels;
	uint32 fWidth = 0;
	uint32 fHeight = 0;
	uint32 fTicksNumerator = 1;
	uint32 fTicksDenominator = 1;
	int32 fPlayCount = 0;
	bool fAnimated = false;
};

#endif
