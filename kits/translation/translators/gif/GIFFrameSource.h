#ifndef LUMO_GIF_FRAME_SOURCE_H
#define LUMO_GIF_FRAME_SOURCE_H

// The frames of an animated GIF, read one image block at a time through
// giflib and composed on the logical screen with each frame's disposal
// and transparent colour. The canvas and, for "restore previous", a copy
// of the area it covers are all that is kept.

#include <memory>
#include <vector>

#include <FrameSource.h>

#include "GIFProfile.h"

class BBitmap;
class BPositionIO;
struct GifFileType;

class GIFFrameSource : public FrameSource {
public:
	// Takes source, positioned at the start of a GIF file.
	explicit GIFFrameSource(BPositionIO* source);
	~GIFFrameSource() override;

	status_t NextFrame(const BBitmap** outFrame, bigtime_t* outDelay) override;
	status_t Rewind() override;
	int32 PlayCount() const override;

	// Whether the data holds more than one image; the source is rewound.
	static bool IsAnimated(BPositionIO* source);

	struct Reader {
		BPositionIO* source;
		bool hitEnd;
	};

private:
	status_t _Open();
	void _Close();
	void _DisposePrevious();

	std::unique_ptr<BPositionIO> fSource;
	Reader fReader;
	GifFileType* fGif = nullptr;
	std::unique_ptr<BBitmap> fCanvas;
	int32 fPlayCount = 1;
	bool fPlayCountKnown = false;
	// The last profile met, which holds for the frames after it.
	GIFProfile fProfile;

	// What the last frame given asks to be done with its area before the
	// next frame is drawn.
	int fDisposal = 0;
	int32 fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0;
	std::vector<uint8> fSaved;
};

#endif
