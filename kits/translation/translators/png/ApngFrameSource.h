#ifndef LUMO_APNG_FRAME_SOURCE_H
#define LUMO_APNG_FRAME_SOURCE_H

// The frames of an animated PNG. libpng as Debian builds it does not read
// the animation chunks, so they are indexed here (where each frame's
// control chunk and data lie in the file) and each frame is handed to
// libpng as a PNG of its own: the file's header at the frame's size, its
// palette and transparency, and the frame's data. The frames are composed
// on the canvas with their disposal and blending; what is kept is the
// index, the canvas and, for "restore previous", the area the frame covers.

#include <memory>
#include <vector>

#include <FrameSource.h>

class BBitmap;
class ColorTransform;
class BPositionIO;

class ApngFrameSource : public FrameSource {
public:
	~ApngFrameSource() override;

	// A session over source (taken) when it is a PNG with an animation of
	// at least two frames; B_NO_TRANSLATOR for a still PNG.
	static status_t Open(BPositionIO* source, FrameSource** outFrames);

	status_t NextFrame(const BBitmap** outFrame, bigtime_t* outDelay) override;
	status_t Rewind() override;
	int32 PlayCount() const override { return fPlayCount; }

	struct Piece {
		off_t offset;
		uint32 length;
	};
	struct Frame {
		uint32 width, height, left, top;
		uint16 delayNumerator, delayDenominator;
		uint8 dispose, blend;
		std::vector<Piece> data;
	};

private:
	ApngFrameSource() = default;
	status_t _Decode(const Frame& frame, std::vector<uint8>& pixels);

	std::unique_ptr<BPositionIO> fSource;
	std::vector<uint8> fHeader; // IHDR's 13 bytes
	std::vector<uint8> fShared; // PLTE, tRNS and the like, as whole chunks
	// From the file's colour chunks (iCCP, or cHRM and gAMA) to sRGB, as
	// its still picture is shown; applied to each frame before it is
	// composed, since the canvas keeps what earlier frames left.
	std::shared_ptr<const ColorTransform> fTransform;
	std::vector<Frame> fFrames;
	std::unique_ptr<BBitmap> fCanvas;
	int32 fPlayCount = 0;
	size_t fNext = 0;
	const Frame* fShown = nullptr;
	std::vector<uint8> fSaved;
};

#endif
