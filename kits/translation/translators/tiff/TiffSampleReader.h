#ifndef LUMO_TIFF_SAMPLE_READER_H
#define LUMO_TIFF_SAMPLE_READER_H

// The samples of a TIFF as the file stores them, 8 or 16 bits each in the
// machine's order, handed out in bands of whole rows with the samples of a
// pixel side by side, whether the file keeps them so (contiguous) or in a
// plane each, in strips or in tiles. libtiff undoes the compression and
// the predictor; nothing is reduced or converted here, which is the point:
// the colour conversion sees every bit the file holds.

#include <cstddef>
#include <memory>

#include <SupportDefs.h>

typedef struct tiff TIFF;

class TiffSampleReader {
public:
	// Does not take the TIFF; it must outlive the reader.
	explicit TiffSampleReader(TIFF* tif);
	~TiffSampleReader();
	TiffSampleReader(const TiffSampleReader&) = delete;
	TiffSampleReader& operator=(const TiffSampleReader&) = delete;

	// B_OK when the layout is one this reads (unsigned 8- or 16-bit samples,
	// at most 8 of them a pixel) and its buffers are within the allocation
	// limit; nothing is read yet. B_BAD_TYPE for a layout it does not read.
	status_t Init();

	uint32 Width() const { return fWidth; }
	uint32 Height() const { return fHeight; }
	uint16 SamplesPerPixel() const { return fSamples; }
	uint16 BitsPerSample() const { return fBits; }
	// Rows read at once (the last band may have fewer).
	uint32 BandRows() const { return fBandRows; }
	size_t RowBytes() const { return fRowBytes; }

	// Reads rows [y, y + rows) into a band of Width() pixels a row,
	// RowBytes() apart; rows is at most BandRows() and y a multiple of it.
	// false when a strip or tile cannot be read.
	bool ReadBand(uint32 y, uint32 rows);
	const uint8* Band() const { return fBand.get(); }

private:
	bool _ReadContiguousStrips(uint32 y, uint32 rows);
	bool _ReadPlanarStrips(uint32 y, uint32 rows);
	bool _ReadTiles(uint32 y, uint32 rows);
	// Spreads rows x columns samples of one plane, planeStride bytes a row,
	// into every SamplesPerPixel()-th place of the band from (x, 0).
	void _Scatter(const uint8* plane, size_t planeStride, uint16 sample, uint32 x, uint32 columns,
	              uint32 rows);

	TIFF* fTif;
	uint32 fWidth = 0;
	uint32 fHeight = 0;
	uint16 fSamples = 0;
	uint16 fBits = 0;
	bool fPlanar = false;
	bool fTiled = false;
	uint32 fTileWidth = 0;
	uint32 fBandRows = 0;
	size_t fRowBytes = 0;
	std::unique_ptr<uint8[]> fBand;
	// One strip or tile as libtiff decodes it, for planar and tiled files.
	std::unique_ptr<uint8[]> fPiece;
	size_t fPieceBytes = 0;
};

#endif
