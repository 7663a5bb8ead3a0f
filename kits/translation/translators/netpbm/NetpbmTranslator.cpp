#include "NetpbmTranslator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <BitmapReader.h>
#include <BitmapWriter.h>
#include <DataIO.h>

namespace {

// Numbers beyond this are no picture anyone can hold; saturating here keeps
// the arithmetic below in range and lets the size check give the answer.
const uint64 kNumberCeiling = uint64(1) << 40;

// A header of more than this is no header: a text file that happens to
// start with "P2".
const off_t kMaxHeaderBytes = 1 << 20;

bool isSpace(int c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Buffered sequential reads, for the header and the plain rasters.
class ByteReader {
public:
	ByteReader(BPositionIO* source, off_t position) : fSource(source), fPosition(position) {}

	int Peek()
	{
		if (fPos == fFill && !_Fill())
			return -1;
		return fBuffer[fPos];
	}
	int Next()
	{
		int c = Peek();
		if (c >= 0)
			fPos++;
		return c;
	}
	// The offset of the next byte Next would return.
	off_t Offset() const { return fPosition - off_t(fFill - fPos); }

	// Skips white space and '#' comments (to the end of their line).
	void SkipSpace()
	{
		while (true) {
			int c = Peek();
			if (c == '#') {
				while (c >= 0 && c != '\n' && c != '\r')
					c = Next();
			} else if (c >= 0 && isSpace(c)) {
				Next();
			} else {
				return;
			}
		}
	}

	// An unsigned decimal number after optional space; false when none.
	bool Number(uint64* out)
	{
		SkipSpace();
		int c = Peek();
		if (c < '0' || c > '9')
			return false;
		uint64 value = 0;
		while (c >= '0' && c <= '9') {
			value = value * 10 + uint64(c - '0');
			if (value > kNumberCeiling)
				value = kNumberCeiling;
			Next();
			c = Peek();
		}
		*out = value;
		return true;
	}

	// The next run of non-space characters after optional space.
	std::string Word()
	{
		SkipSpace();
		std::string word;
		for (int c = Peek(); c >= 0 && !isSpace(c) && word.size() < 64; c = Peek())
			word += char(Next());
		return word;
	}

private:
	bool _Fill()
	{
		ssize_t n = fSource->ReadAt(fPosition, fBuffer, sizeof(fBuffer));
		if (n <= 0)
			return false;
		fPosition += n;
		fFill = size_t(n);
		fPos = 0;
		return true;
	}

	BPositionIO* fSource;
	off_t fPosition;
	uint8 fBuffer[16384];
	size_t fFill = 0;
	size_t fPos = 0;
};

struct Header {
	int kind = 0; // the digit of the magic number, 1 to 7
	uint64 width = 0;
	uint64 height = 0;
	uint64 maxval = 1;
	uint64 depth = 1;
	off_t rasterStart = 0;

	bool Plain() const { return kind <= 3; }
	bool Bitmap() const { return kind == 1 || kind == 4; }
	uint32 Type() const
	{
		switch (kind) {
			case 1:
			case 4:
				return B_PBM_FORMAT;
			case 2:
			case 5:
				return B_PGM_FORMAT;
			case 3:
			case 6:
				return B_PPM_FORMAT;
			default:
				return B_PAM_FORMAT;
		}
	}
	color_space Space() const
	{
		if (depth == 1)
			return B_GRAY8;
		return depth == 3 ? B_RGB32 : B_RGBA32;
	}
};

// B_NO_TRANSLATOR when the magic number is not Netpbm's.
status_t readMagic(BPositionIO* source, off_t start, Header& h)
{
	uint8 magic[3];
	if (read_exactly_at(source, start, magic, sizeof(magic)) != B_OK)
		return B_NO_TRANSLATOR;
	if (magic[0] != 'P' || magic[1] < '1' || magic[1] > '7')
		return B_NO_TRANSLATOR;
	if (magic[1] == '7' ? magic[2] != '\n' && magic[2] != '\r' : !isSpace(magic[2]))
		return B_NO_TRANSLATOR;
	h.kind = magic[1] - '0';
	return B_OK;
}

status_t readClassicHeader(ByteReader& in, Header& h)
{
	if (!in.Number(&h.width) || !in.Number(&h.height))
		return B_ILLEGAL_DATA;
	if (!h.Bitmap() && !in.Number(&h.maxval))
		return B_ILLEGAL_DATA;
	h.depth = h.kind == 3 || h.kind == 6 ? 3 : 1;
	// Exactly one white-space byte ends the header of a raw file; a plain
	// raster may follow any amount of it.
	if (!isSpace(in.Next()))
		return B_ILLEGAL_DATA;
	return B_OK;
}

// The tuple types we draw, with the depth each needs.
const struct {
	const char* name;
	uint64 depth;
} kTupleTypes[] = {
    {"BLACKANDWHITE", 1},       {"GRAYSCALE", 1},       {"RGB", 3},
    {"BLACKANDWHITE_ALPHA", 2}, {"GRAYSCALE_ALPHA", 2}, {"RGB_ALPHA", 4},
};

status_t readPamHeader(ByteReader& in, Header& h)
{
	bool haveWidth = false, haveHeight = false, haveDepth = false, haveMaxval = false;
	std::string tupleType;
	while (true) {
		if (in.Offset() > kMaxHeaderBytes)
			return B_ILLEGAL_DATA;
		std::string key = in.Word();
		if (key == "ENDHDR")
			break;
		if (key == "TUPLTYPE") {
			// The rest of the line; several lines are joined with a space.
			while (in.Peek() == ' ' || in.Peek() == '\t')
				in.Next();
			std::string value;
			for (int c = in.Peek(); c >= 0 && c != '\n' && c != '\r' && value.size() < 256;
			     c = in.Peek())
				value += char(in.Next());
			while (!value.empty() && isSpace(value.back()))
				value.pop_back();
			tupleType = tupleType.empty() ? value : tupleType + " " + value;
			continue;
		}
		uint64* field = key == "WIDTH"    ? (haveWidth = true, &h.width)
		                : key == "HEIGHT" ? (haveHeight = true, &h.height)
		                : key == "DEPTH"  ? (haveDepth = true, &h.depth)
		                : key == "MAXVAL" ? (haveMaxval = true, &h.maxval)
		                                  : nullptr;
		if (field == nullptr || !in.Number(field))
			return B_ILLEGAL_DATA;
	}
	int c = in.Next();
	if (c == '\r' && in.Peek() == '\n')
		c = in.Next();
	if (c != '\n')
		return B_ILLEGAL_DATA;
	if (!haveWidth || !haveHeight || !haveDepth || !haveMaxval)
		return B_ILLEGAL_DATA;
	// Other tuple types are drawn by their depth, as grey, grey and alpha,
	// RGB or RGBA; deeper ones are not pictures we can show.
	for (const auto& t : kTupleTypes) {
		if (tupleType == t.name && t.depth != h.depth)
			return B_ILLEGAL_DATA;
	}
	if (h.depth < 1 || h.depth > 4)
		return B_ILLEGAL_DATA;
	return B_OK;
}

// Reads and checks the header; B_NO_TRANSLATOR when this is no Netpbm file,
// B_ILLEGAL_DATA for a broken header, the size check's status for a picture
// beyond the limits.
status_t readHeader(BPositionIO* source, off_t start, Header& h)
{
	if (status_t status = readMagic(source, start, h); status != B_OK)
		return status;
	ByteReader in(source, start + 2);
	status_t status = h.kind == 7 ? readPamHeader(in, h) : readClassicHeader(in, h);
	if (status != B_OK)
		return status;
	if (h.maxval < 1 || h.maxval > 65535)
		return B_ILLEGAL_DATA;
	h.rasterStart = in.Offset();
	return translator_check_size(int64(h.width), int64(h.height), 4);
}

// The smallest number of bytes the raster can take, to refuse a file that
// cannot hold it before anything is allocated.
uint64 minimumRasterBytes(const Header& h)
{
	uint64 samples = h.width * h.height * h.depth;
	if (h.kind == 4)
		return (h.width + 7) / 8 * h.height;
	if (h.Plain())
		return h.kind == 1 ? samples : samples * 2 - 1;
	return samples * (h.maxval > 255 ? 2 : 1);
}

// Turns samples (0 .. maxval) into 8-bit values.
class SampleScale {
public:
	explicit SampleScale(uint32 maxval) : fMaxval(maxval), fTable(size_t(maxval) + 1)
	{
		for (uint32 v = 0; v <= maxval; v++)
			fTable[v] = uint8((uint64(v) * 255 + maxval / 2) / maxval);
	}
	// False for a sample above maxval.
	bool Get(uint32 sample, uint8* out) const
	{
		if (sample > fMaxval)
			return false;
		*out = fTable[sample];
		return true;
	}

private:
	uint32 fMaxval;
	std::vector<uint8> fTable;
};

// Puts one pixel's samples (depth of them, already 8-bit) where the colour
// space wants them.
void storePixel(const uint8* samples, uint64 depth, uint8* out)
{
	switch (depth) {
		case 1:
			out[0] = samples[0];
			break;
		case 2:
			out[0] = out[1] = out[2] = samples[0];
			out[3] = samples[1];
			break;
		case 3:
			out[0] = samples[2];
			out[1] = samples[1];
			out[2] = samples[0];
			out[3] = 255;
			break;
		default:
			out[0] = samples[2];
			out[1] = samples[1];
			out[2] = samples[0];
			out[3] = samples[3];
			break;
	}
}

uint8 luma(const uint8* bgra)
{
	return uint8((uint32(bgra[2]) * 299 + uint32(bgra[1]) * 587 + uint32(bgra[0]) * 114 + 500) /
	             1000);
}

} // namespace

NetpbmTranslator::NetpbmTranslator()
    : ImageTranslator(
          "Netpbm images", "PBM, PGM, PPM (plain and raw) and PAM images", 100,
          {
              {B_PNM_FORMAT, 0, 0.7f, 0.8f, "image/x-portable-anymap", "Netpbm image"},
              {B_PPM_FORMAT, 0, 0.7f, 0.8f, "image/x-portable-pixmap", "PPM image"},
              {B_PGM_FORMAT, 0, 0.7f, 0.8f, "image/x-portable-graymap", "PGM image"},
              {B_PBM_FORMAT, 0, 0.7f, 0.8f, "image/x-portable-bitmap", "PBM image"},
              {B_PAM_FORMAT, 0, 0.7f, 0.8f, "image/x-portable-arbitrarymap", "PAM image"},
          },
          true)
{
	DeclareSignatures({{0, 2, "P1", nullptr},
	                   {0, 2, "P2", nullptr},
	                   {0, 2, "P3", nullptr},
	                   {0, 2, "P4", nullptr},
	                   {0, 2, "P5", nullptr},
	                   {0, 2, "P6", nullptr},
	                   {0, 2, "P7", nullptr}});
}

status_t NetpbmTranslator::IdentifyImage(BPositionIO* source, translator_info* outInfo)
{
	Header header;
	status_t status = readHeader(source, source->Position(), header);
	// Too large to decode is still ours: Translate says why it refuses.
	if (status != B_OK && status != B_NO_MEMORY)
		return status == B_BAD_VALUE ? B_ILLEGAL_DATA : status;
	FillInfo(outInfo, header.Type());
	return B_OK;
}

status_t NetpbmTranslator::Decode(BPositionIO* source, BPositionIO* destination)
{
	const off_t start = source->Position();
	Header h;
	if (status_t status = readHeader(source, start, h); status != B_OK)
		return status;
	off_t fileSize = 0;
	if (source->GetSize(&fileSize) == B_OK &&
	    uint64(fileSize > h.rasterStart ? fileSize - h.rasterStart : 0) < minimumRasterBytes(h))
		return B_ILLEGAL_DATA;

	const int64 width = int64(h.width);
	const int64 height = int64(h.height);
	const color_space space = h.Space();
	const int pixelBytes = space == B_GRAY8 ? 1 : 4;
	BitmapWriter writer(destination);
	if (status_t status = writer.Begin(width, height, space); status != B_OK)
		return status;

	const SampleScale scale(uint32(h.maxval));
	uint8 samples[4];
	if (h.Plain()) {
		ByteReader in(source, h.rasterStart);
		for (int64 y = 0; y < height; y++) {
			uint8* out = writer.Row(int32(y));
			for (int64 x = 0; x < width; x++) {
				for (uint64 s = 0; s < h.depth; s++) {
					uint64 value = 0;
					if (h.kind == 1) {
						// Bits need no space between them.
						in.SkipSpace();
						int c = in.Next();
						if (c != '0' && c != '1')
							return B_ILLEGAL_DATA;
						samples[s] = c == '1' ? 0 : 255;
						continue;
					}
					if (!in.Number(&value) ||
					    !scale.Get(uint32(std::min<uint64>(value, 65536)), samples + s))
						return B_ILLEGAL_DATA;
				}
				storePixel(samples, h.depth, out + x * pixelBytes);
			}
			if (status_t status = writer.RowDone(int32(y)); status != B_OK)
				return status;
		}
		return writer.Finish();
	}

	const bool wide = h.maxval > 255;
	const size_t lineBytes =
	    h.kind == 4 ? size_t((h.width + 7) / 8) : size_t(h.width * h.depth * (wide ? 2 : 1));
	std::vector<uint8> line(lineBytes);
	off_t position = h.rasterStart;
	for (int64 y = 0; y < height; y++) {
		if (read_exactly_at(source, position, line.data(), lineBytes) != B_OK)
			return B_ILLEGAL_DATA;
		position += off_t(lineBytes);
		uint8* out = writer.Row(int32(y));
		if (h.kind == 4) {
			for (int64 x = 0; x < width; x++)
				out[x] = (line[size_t(x / 8)] >> (7 - x % 8)) & 1 ? 0 : 255;
		} else {
			const uint8* in = line.data();
			for (int64 x = 0; x < width; x++) {
				for (uint64 s = 0; s < h.depth; s++) {
					uint32 value = wide ? uint32(in[0]) << 8 | in[1] : in[0];
					in += wide ? 2 : 1;
					if (!scale.Get(value, samples + s))
						return B_ILLEGAL_DATA;
				}
				storePixel(samples, h.depth, out + x * pixelBytes);
			}
		}
		if (status_t status = writer.RowDone(int32(y)); status != B_OK)
			return status;
	}
	return writer.Finish();
}

status_t NetpbmTranslator::Encode(BitmapReader& bitmap, uint32 type, BPositionIO* destination)
{
	const int32 width = bitmap.Width();
	const int32 height = bitmap.Height();
	const bool sourceGray = bitmap.ColorSpace() == B_GRAY8;
	const bool sourceAlpha = bitmap.HasAlpha();
	if (type == B_PNM_FORMAT)
		type = sourceGray ? B_PGM_FORMAT : sourceAlpha ? B_PAM_FORMAT : B_PPM_FORMAT;

	// Samples per pixel and the header.
	int depth;
	char header[160];
	int headerLength;
	if (type == B_PAM_FORMAT) {
		depth = sourceGray ? 1 : sourceAlpha ? 4 : 3;
		const char* tupleType = depth == 1 ? "GRAYSCALE" : depth == 4 ? "RGB_ALPHA" : "RGB";
		headerLength =
		    snprintf(header, sizeof(header),
		             "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n",
		             int(width), int(height), depth, tupleType);
	} else if (type == B_PBM_FORMAT) {
		depth = 0;
		headerLength = snprintf(header, sizeof(header), "P4\n%d %d\n", int(width), int(height));
	} else {
		depth = type == B_PGM_FORMAT ? 1 : 3;
		headerLength = snprintf(header, sizeof(header), "P%d\n%d %d\n255\n",
		                        type == B_PGM_FORMAT ? 5 : 6, int(width), int(height));
	}
	if (status_t status = write_all(destination, header, size_t(headerLength)); status != B_OK)
		return status;

	const size_t lineBytes = depth == 0 ? size_t((width + 7) / 8) : size_t(width) * depth;
	std::vector<uint8> line(lineBytes);
	for (int32 y = 0; y < height; y++) {
		if (depth == 1 && sourceGray) {
			memcpy(line.data(), bitmap.Row(y), lineBytes);
		} else {
			const uint8* in = bitmap.RowBGRA(y);
			if (depth == 0)
				std::fill(line.begin(), line.end(), 0);
			for (int32 x = 0; x < width; x++) {
				const uint8* p = in + size_t(x) * 4;
				switch (depth) {
					case 0:
						if (luma(p) < 128)
							line[size_t(x / 8)] |= uint8(0x80 >> (x % 8));
						break;
					case 1:
						line[size_t(x)] = luma(p);
						break;
					default:
						line[size_t(x) * depth] = p[2];
						line[size_t(x) * depth + 1] = p[1];
						line[size_t(x) * depth + 2] = p[0];
						if (depth == 4)
							line[size_t(x) * 4 + 3] = p[3];
						break;
				}
			}
		}
		if (status_t status = write_all(destination, line.data(), lineBytes); status != B_OK)
			return status;
	}
	return B_OK;
}
