#ifndef LUMO_AVIF_SEQUENCE_FRAME_SOURCE_H
#define LUMO_AVIF_SEQUENCE_FRAME_SOURCE_H

// The frames of an AVIF image sequence (brand 'avis'): the samples of its
// picture track (IsoSampleTable) decoded one after the other by dav1d,
// which keeps the references between frames, and turned from YUV into
// the canvas with the matrix and range the stream declares. Each frame's
// delay is its sample's duration; a sequence plays for ever.

#include <memory>

#include <FrameSource.h>

#include "IsoSampleTable.h"

class BBitmap;
class BPositionIO;
struct Dav1dContext;
struct Dav1dPicture;

class AvifSequenceFrameSource : public FrameSource {
public:
	~AvifSequenceFrameSource() override;

	// A session over source (taken) when it is an image sequence of at
	// least two frames; B_NO_TRANSLATOR for a still AVIF.
	static status_t Open(BPositionIO* source, FrameSource** outFrames);

	status_t NextFrame(const BBitmap** outFrame, bigtime_t* outDelay) override;
	status_t Rewind() override;
	int32 PlayCount() const override { return 0; }

private:
	AvifSequenceFrameSource() = default;
	status_t _Decode(const IsoSampleTable::Sample& sample, Dav1dPicture* picture);
	status_t _Paint(const Dav1dPicture& picture);

	std::unique_ptr<BPositionIO> fSource;
	IsoSampleTable fTable;
	Dav1dContext* fDecoder = nullptr;
	std::unique_ptr<BBitmap> fCanvas;
	size_t fNext = 0;
};

#endif
