#include "TiffSampleReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <Errors.h>

#define TIFF_DISABLE_DEPRECATED
#include <tiffio.h>

namespace {

// The largest band or piece this allocates, as libtiff is held to for its
// own buffers: a strip of the whole picture in one plane fits, a claim of
// more is not believed.
constexpr uint64 kMaxBufferBytes = uint64(1) << 30;
// Contiguous strips are read a row at a time, so a band of this many rows
// only batches the conversion that follows.
constexpr uint32 kScanlineBandRows = 64;
constexpr uint16 kMaxSamples = 8;

} // namespace

TiffSampleReader::TiffSampleReader(TIFF* tif) : fTif(tif) {}

TiffSampleReader::~TiffSampleReader() = default;

status_t TiffSampleReader::Init()
{
	uint16 planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
	if (!TIFFGetField(fTif, TIFFTAG_IMAGEWIDTH, &fWidth) ||
	    !TIFFGetField(fTif, TIFFTAG_IMAGELENGTH, &fHeight) ||
	    !TIFFGetFieldDefaulted(fTif, TIFFTAG_BITSPERSAMPLE, &fBits) ||
	    !TIFFGetFieldDefaulted(fTif, TIFFTAG_SAMPLESPERPIXEL, &fSamples) ||
	    !TIFFGetFieldDefaulted(fTif, TIFFTAG_PLANARCONFIG, &planar) ||
	    !TIFFGetFieldDefaulted(fTif, TIFFTAG_SAMPLEFORMAT, &format))
		return B_BAD_TYPE;
	if ((fBits != 8 && fBits != 16) || format != SAMPLEFORMAT_UINT || fSamples == 0 ||
	    fSamples > kMaxSamples || fWidth == 0 || fHeight == 0)
		return B_BAD_TYPE;
	fPlanar = planar == PLANARCONFIG_SEPARATE;
	fTiled = TIFFIsTiled(fTif) != 0;
	const uint64 sampleBytes = fBits / 8;
	const uint64 rowBytes = uint64(fWidth) * fSamples * sampleBytes;

	uint64 pieceBytes = 0;
	uint64 bandRows = 0;
	if (fTiled) {
		uint32 tileLength = 0;
		if (!TIFFGetField(fTif, TIFFTAG_TILEWIDTH, &fTileWidth) ||
		    !TIFFGetField(fTif, TIFFTAG_TILELENGTH, &tileLength) || fTileWidth == 0 ||
		    tileLength == 0)
			return B_BAD_TYPE;
		bandRows = tileLength;
		pieceBytes = uint64(fTileWidth) * tileLength * (fPlanar ? 1 : fSamples) * sampleBytes;
		if (uint64(TIFFTileSize64(fTif)) < pieceBytes)
			return B_BAD_TYPE;
	} else if (fPlanar) {
		uint32 rowsPerStrip = 0;
		TIFFGetFieldDefaulted(fTif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
		bandRows = rowsPerStrip == 0 ? fHeight : std::min(rowsPerStrip, fHeight);
		pieceBytes = uint64(fWidth) * bandRows * sampleBytes;
		if (uint64(TIFFStripSize64(fTif)) < pieceBytes)
			return B_BAD_TYPE;
	} else {
		bandRows = std::clamp<uint64>((uint64(4) << 20) / rowBytes, 1, kScanlineBandRows);
		bandRows = std::min<uint64>(bandRows, fHeight);
		// libtiff writes a whole scanline of its own reckoning.
		if (uint64(TIFFScanlineSize64(fTif)) != rowBytes)
			return B_BAD_TYPE;
	}
	// A band taller than the picture (one tile for all of it) is cut to it.
	const uint64 bandBytes = rowBytes * std::min<uint64>(bandRows, fHeight);
	if (bandBytes > kMaxBufferBytes || pieceBytes > kMaxBufferBytes)
		return B_NO_MEMORY;
	fBandRows = uint32(bandRows);
	fRowBytes = size_t(rowBytes);
	fBand.reset(new (std::nothrow) uint8[size_t(bandBytes)]);
	if (!fBand)
		return B_NO_MEMORY;
	if (pieceBytes > 0) {
		fPieceBytes = size_t(pieceBytes);
		fPiece.reset(new (std::nothrow) uint8[fPieceBytes]);
		if (!fPiece)
			return B_NO_MEMORY;
	}
	return B_OK;
}

bool TiffSampleReader::ReadBand(uint32 y, uint32 rows)
{
	if (rows == 0 || rows > fBandRows || y >= fHeight || rows > fHeight - y)
		return false;
	if (fTiled)
		return _ReadTiles(y, rows);
	if (fPlanar)
		return _ReadPlanarStrips(y, rows);
	return _ReadContiguousStrips(y, rows);
}

bool TiffSampleReader::_ReadContiguousStrips(uint32 y, uint32 rows)
{
	for (uint32 r = 0; r < rows; r++) {
		if (TIFFReadScanline(fTif, fBand.get() + fRowBytes * r, y + r, 0) < 0)
			return false;
	}
	return true;
}

bool TiffSampleReader::_ReadPlanarStrips(uint32 y, uint32 rows)
{
	const size_t planeStride = size_t(fWidth) * (fBits / 8);
	for (uint16 sample = 0; sample < fSamples; sample++) {
		// What a damaged strip does not fill stays black, not last band's.
		memset(fPiece.get(), 0, fPieceBytes);
		uint32 strip = TIFFComputeStrip(fTif, y, sample);
		if (TIFFReadEncodedStrip(fTif, strip, fPiece.get(), tmsize_t(planeStride * rows)) < 0)
			return false;
		_Scatter(fPiece.get(), planeStride, sample, 0, fWidth, rows);
	}
	return true;
}

bool TiffSampleReader::_ReadTiles(uint32 y, uint32 rows)
{
	const size_t sampleBytes = fBits / 8;
	const uint16 planes = fPlanar ? fSamples : 1;
	const size_t pixelBytes = sampleBytes * (fPlanar ? 1 : fSamples);
	const size_t tileStride = size_t(fTileWidth) * pixelBytes;
	for (uint16 plane = 0; plane < planes; plane++) {
		for (uint32 x = 0; x < fWidth; x += fTileWidth) {
			memset(fPiece.get(), 0, fPieceBytes);
			uint32 tile = TIFFComputeTile(fTif, x, y, 0, plane);
			if (TIFFReadEncodedTile(fTif, tile, fPiece.get(), tmsize_t(fPieceBytes)) < 0)
				return false;
			// Tiles at the right and bottom edges reach past the picture.
			uint32 columns = std::min(fTileWidth, fWidth - x);
			if (fPlanar) {
				_Scatter(fPiece.get(), tileStride, plane, x, columns, rows);
				continue;
			}
			for (uint32 r = 0; r < rows; r++) {
				memcpy(fBand.get() + fRowBytes * r + size_t(x) * pixelBytes,
				       fPiece.get() + tileStride * r, size_t(columns) * pixelBytes);
			}
		}
	}
	return true;
}

void TiffSampleReader::_Scatter(const uint8* plane, size_t planeStride, uint16 sample, uint32 x,
                                uint32 columns, uint32 rows)
{
	for (uint32 r = 0; r < rows; r++) {
		const uint8* in = plane + planeStride * r;
		uint8* out = fBand.get() + fRowBytes * r;
		if (fBits == 16) {
			uint16* to = reinterpret_cast<uint16*>(out) + size_t(x) * fSamples + sample;
			const uint16* from = reinterpret_cast<const uint16*>(in);
			for (uint32 c = 0; c < columns; c++)
				to[size_t(c) * fSamples] = from[c];
		} else {
			uint8* to = out + size_t(x) * fSamples + sample;
			for (uint32 c = 0; c < columns; c++)
				to[size_t(c) * fSamples] = in[c];
		}
	}
}
