#ifndef LUMO_ISO_SAMPLE_TABLE_H
#define LUMO_ISO_SAMPLE_TABLE_H

// The samples of an ISO media file's picture track (an AVIF image
// sequence): where each lies in the file, how long it is shown, and the
// codec configuration of its sample entry. Only what a player of one
// track needs is read: the movie box's first track of pictures ('pict',
// or 'vide') and its sample entry of the given type. Every size and
// offset the file gives is checked against the file before it is used.

#include <vector>

#include <SupportDefs.h>

class BPositionIO;

class IsoSampleTable {
public:
	struct Sample {
		uint64 offset;
		uint32 size;
		bigtime_t duration; // microseconds
	};

	// B_OK, B_NO_TRANSLATOR when the file has no such track, or
	// B_ILLEGAL_DATA for a broken one.
	status_t Read(BPositionIO* file, const char entryType[4]);

	const std::vector<Sample>& Samples() const { return fSamples; }
	// The sample entry's width and height.
	uint32 Width() const { return fWidth; }
	uint32 Height() const { return fHeight; }

	// More samples than a track may have here.
	static constexpr uint32 kMaxSamples = 1 << 20;

private:
	std::vector<Sample> fSamples;
	uint32 fWidth = 0;
	uint32 fHeight = 0;
};

#endif
