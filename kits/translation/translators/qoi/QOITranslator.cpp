/*
 * Translates QOI pictures to and from bitmaps. Identifying and decoding share one header parser.
 * Decoding then pulls chunk bytes through a buffered reader and rebuilds pixels from the previous
 * pixel, a table of 64 earlier ones and a repeat count, all of which carry over from row to row.
 * Rows go to the bitmap writer top down, between Begin and Finish. Encoding packs the bitmap into
 * one RGB or RGBA block and leaves the compression to the qoi library.
 */
#include "QOITranslator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#include <qoi.h>

#include <BitmapReader.h>
#include <BitmapWriter.h>
#include <ColorTransform.h>
#include <DataIO.h>

namespace {

const size_t kHeaderSize = 14;

// The first four are told apart by the top two bits alone; the last two are whole bytes taken from
// the top of the run range.
enum {
	kOpIndex = 0x00,
	kOpDiff = 0x40,
	kOpLuma = 0x80,
	kOpRun = 0xC0,
	kOpRGB = 0xFE,
	kOpRGBA = 0xFF,
};

uint32 be32(const uint8* p)
{
	return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3];
}

struct Header {
	uint32 width = 0;
	uint32 height = 0;
	uint8 channels = 0;
	// 0: sRGB with linear alpha; 1: every channel linear.
	uint8 colorspace = 0;
};

// A short read or a wrong magic means another format; once the magic matches, bad fields are an
// error in a QOI file. The fields are filled before the checks, so h is set even when the size is
// refused.
status_t readHeader(BPositionIO* source, off_t start, Header& h)
{
	uint8 bytes[kHeaderSize];
	if (read_exactly_at(source, start, bytes, sizeof(bytes)) != B_OK)
		return B_NO_TRANSLATOR;
	if (memcmp(bytes, "qoif", 4) != 0)
		return B_NO_TRANSLATOR;
	h.width = be32(bytes + 4);
	h.height = be32(bytes + 8);
	h.channels = bytes[12];
	h.colorspace = bytes[13];
	if ((h.channels != 3 && h.channels != 4) || bytes[13] > 1)
		return B_ILLEGAL_DATA;
	return translator_check_size(h.width, h.height, 4);
}

// The end marker: seven zeros and a one.
const size_t kEndMarkerSize = 8;

// Buffered sequential reads of the chunks, up to `end`.
class ChunkReader {
public:
	ChunkReader(BPositionIO* source, off_t position, off_t end)
	    : fSource(source), fPosition(position), fEnd(end)
	{
	}

	// False at the end and on a read error alike; Decode treats both as a file cut short.
	bool Next(uint8& byte)
	{
		if (fPos == fFill) {
			if (fPosition >= fEnd)
				return false;
			// Clipped to fEnd, so bytes of the end marker never enter the buffer. A shorter read
			// is fine: only the n bytes received count.
			size_t wanted = size_t(std::min<off_t>(off_t(sizeof(fBuffer)), fEnd - fPosition));
			ssize_t n = fSource->ReadAt(fPosition, fBuffer, wanted);
			if (n <= 0)
				return false;
			fPosition += n;
			fFill = size_t(n);
			fPos = 0;
		}
		byte = fBuffer[fPos++];
		return true;
	}

private:
	BPositionIO* fSource;
	off_t fPosition;
	off_t fEnd;
	uint8 fBuffer[65536];
	size_t fFill = 0;
	size_t fPos = 0;
};

struct Pixel {
	uint8 r = 0, g = 0, b = 0, a = 255;

	// The table slot the format assigns to a colour. Opaque black gives 255 * 11 = 2805, and 2805
	// % 64 = 53.
	int Hash() const { return (r * 3 + g * 5 + b * 7 + a * 11) % 64; }
};

} // namespace

QOITranslator::QOITranslator()
    : ImageTranslator("QOI images", "Quite OK Image format", 100,
                      {{B_QOI_FORMAT, 0, 0.7f, 0.9f, "image/qoi", "QOI image"}}, true)
{
	DeclareSignatures({{0, 4, "qoif", nullptr}});
}

status_t QOITranslator::IdentifyImage(BPositionIO* source, translator_info* outInfo)
{
	Header header;
	status_t status = readHeader(source, source->Position(), header);
	// Too large to decode is still ours: Translate says why it refuses.
	if (status != B_OK && status != B_NO_MEMORY)
		return status == B_BAD_VALUE ? B_ILLEGAL_DATA : status;
	FillInfo(outInfo);
	return B_OK;
}

status_t QOITranslator::Decode(BPositionIO* source, BPositionIO* destination)
{
	const off_t start = source->Position();
	Header h;
	if (status_t status = readHeader(source, start, h); status != B_OK)
		return status;
	// The chunks lie between the header and the end marker (whose zeros
	// would read as chunks). Every chunk yields at most 62 pixels: a file
	// too short to hold the picture is refused before its rows are
	// allocated.
	off_t fileSize = 0;
	if (source->GetSize(&fileSize) != B_OK)
		return B_ILLEGAL_DATA;
	// The picture is taken to run to the end of the source, so the marker is its last eight bytes.
	const off_t chunksEnd = fileSize - off_t(kEndMarkerSize);
	const off_t chunksStart = start + off_t(kHeaderSize);
	// The division rounds up: 100 x 100 pixels need (10000 + 61) / 62 = 162 chunk bytes at least.
	if (chunksEnd <= chunksStart ||
	    (uint64(h.width) * h.height + 61) / 62 > uint64(chunksEnd - chunksStart))
		return B_ILLEGAL_DATA;

	BitmapWriter writer(destination);
	if (status_t status = writer.Begin(h.width, h.height, h.channels == 4 ? B_RGBA32 : B_RGB32);
	    status != B_OK)
		return status;
	if (h.colorspace == QOI_LINEAR) {
		// Linear light with sRGB's primaries: sRGB's curve is what is missing.
		if (status_t status = writer.SetColorTransform(ColorTransform::ForPrimaries(
		        nullptr, 1.0, h.channels == 4 ? ColorTransform::kBGRA8 : ColorTransform::kBGRX8));
		    status != B_OK)
			return status;
	}

	ChunkReader in(source, chunksStart, chunksEnd);
	// The format starts the table as transparent black, but Pixel defaults to opaque, hence the
	// loop that clears alpha. The previous pixel px does start opaque.
	Pixel index[64] = {};
	for (Pixel& p : index)
		p.a = 0;
	Pixel px;
	uint32 run = 0;
	for (uint32 y = 0; y < h.height; y++) {
		uint8* out = writer.Row(int32(y));
		for (uint32 x = 0; x < h.width; x++, out += 4) {
			// Repeats take no input and leave px as it is; a run may continue into the next row.
			if (run > 0) {
				run--;
			} else {
				uint8 op;
				if (!in.Next(op))
					return B_ILLEGAL_DATA;
				// Tested before the two-bit operations, since 0xFE and 0xFF also have the top bits
				// of a run.
				if (op == kOpRGB || op == kOpRGBA) {
					uint8 bytes[4];
					int count = op == kOpRGB ? 3 : 4;
					for (int i = 0; i < count; i++) {
						if (!in.Next(bytes[i]))
							return B_ILLEGAL_DATA;
					}
					px.r = bytes[0];
					px.g = bytes[1];
					px.b = bytes[2];
					// An RGB chunk keeps the alpha of the previous pixel.
					if (op == kOpRGBA)
						px.a = bytes[3];
				} else if ((op & 0xC0) == kOpIndex) {
					// The top bits are zero here, so op itself is the slot, 0 to 63.
					px = index[op];
				} else if ((op & 0xC0) == kOpDiff) {
					// Each two-bit field holds a difference of -2 to 1, stored with 2 added. The
					// cast wraps modulo 256, as the format wants: 255 + 1 becomes 0.
					px.r = uint8(px.r + ((op >> 4) & 3) - 2);
					px.g = uint8(px.g + ((op >> 2) & 3) - 2);
					px.b = uint8(px.b + (op & 3) - 2);
				} else if ((op & 0xC0) == kOpLuma) {
					uint8 second;
					if (!in.Next(second))
						return B_ILLEGAL_DATA;
					// Red and blue are stored relative to green's change. Bytes 0xA5 0x97 give dg
					// = 37 - 32 = 5, red 5 - 8 + 9 = 6 and blue 5 - 8 + 7 = 4.
					int dg = (op & 0x3F) - 32;
					px.r = uint8(px.r + dg - 8 + ((second >> 4) & 0x0F));
					px.g = uint8(px.g + dg);
					px.b = uint8(px.b + dg - 8 + (second & 0x0F));
				} else {
					// Counts the pixels after this one: 0xC0 leaves 0, and the largest, 0xFD,
					// leaves 61, which makes 62 in all.
					run = op & 0x3F;
				}
				index[px.Hash()] = px;
			}
			out[0] = px.b;
			out[1] = px.g;
			out[2] = px.r;
			// With three channels the output is opaque whatever px.a holds, though px.a still
			// counts in the hash.
			out[3] = h.channels == 4 ? px.a : 255;
		}
		if (status_t status = writer.RowDone(int32(y)); status != B_OK)
			return status;
	}
	return writer.Finish();
}

status_t QOITranslator::Encode(BitmapReader& bitmap, uint32, BPositionIO* destination)
{
	const int32 width = bitmap.Width();
	const int32 height = bitmap.Height();
	const int channels = bitmap.HasAlpha() ? 4 : 3;
	if (status_t status = translator_check_size(width, height, channels); status != B_OK)
		return status;
	// qoi_encode wants the whole picture in one block without row padding. The factors are widened
	// first so that the product is not computed in 32 bits.
	std::unique_ptr<uint8[]> pixels(new (std::nothrow)
	                                    uint8[size_t(width) * size_t(height) * size_t(channels)]);
	if (pixels == nullptr)
		return B_NO_MEMORY;
	uint8* out = pixels.get();
	for (int32 y = 0; y < height; y++) {
		const uint8* in = bitmap.RowBGRA(y);
		for (int32 x = 0; x < width; x++, in += 4, out += channels) {
			out[0] = in[2];
			out[1] = in[1];
			out[2] = in[0];
			if (channels == 4)
				out[3] = in[3];
		}
	}
	// The bitmap's pixels are sRGB, with linear alpha.
	qoi_desc description = {uint32(width), uint32(height), uint8(channels), QOI_SRGB};
	int length = 0;
	void* encoded = qoi_encode(pixels.get(), &description, &length);
	if (encoded == nullptr)
		return B_NO_MEMORY;
	// The status is kept rather than returned at once, so that the encoder's buffer is freed after
	// a failed write too.
	status_t status = write_all(destination, encoded, size_t(length));
	free(encoded);
	return status;
}
