/*
 * Makes synthetic pictures, feeds them to a translator in memory and measures how far the result
 * strays from the original. A picture holds its rows without padding, one byte per grey pixel or
 * four as blue, green, red, alpha, and the copying and comparing code relies on that. Encode wraps
 * the pixels in the translator bitmap stream and hands over the file bytes; Decode takes the way
 * back. ReadWithConvert gets a second reading from an external program and puts it in the same
 * layout, so that the same comparison serves both.
 */
#include "TranslatorTestImage.h"

#include <DataIO.h>
#include <Translator.h>
#include <TranslatorFormats.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

TranslatorTestImage
TranslatorTestImage::Smooth(int32 width, int32 height, color_space space)
{
	TranslatorTestImage image;
	image.width = width;
	image.height = height;
	image.space = space;
	image.pixels.resize(size_t(width) * height * image.PixelBytes());
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			uint8* p = image.pixels.data() + (size_t(y) * width + x) * image.PixelBytes();
			// Stretches the position over 0 to 255, both ends included: at width 40, x = 39 gives
			// 39 * 255 / 39 = 255. A side of one pixel divides by 1 instead of 0.
			uint8 u = uint8(x * 255 / (width > 1 ? width - 1 : 1));
			uint8 v = uint8(y * 255 / (height > 1 ? height - 1 : 1));
			if (space == B_GRAY8) {
				p[0] = uint8((u + v) / 2);
				continue;
			}
			p[0] = u;
			p[1] = v;
			p[2] = uint8(255 - (u + v) / 2);
			// Alpha runs from 64 to at most 64 + 127 + 63 = 254, so no B_RGBA32 pixel is fully
			// clear or fully opaque.
			p[3] = space == B_RGBA32 ? uint8(64 + (u / 2 + v / 4)) : 255;
		}
	}
	return image;
}

TranslatorTestImage
TranslatorTestImage::Noise(int32 width, int32 height, color_space space, uint32 seed)
{
	TranslatorTestImage image;
	image.width = width;
	image.height = height;
	image.space = space;
	image.pixels.resize(size_t(width) * height * image.PixelBytes());
	// The C++ standard fixes this generator's sequence, so a seed gives the same picture on every
	// run.
	std::mt19937 random(seed);
	for (size_t i = 0; i < image.pixels.size(); i++)
		image.pixels[i] = uint8(random());
	if (space == B_RGB32) {
		for (size_t i = 3; i < image.pixels.size(); i += 4)
			image.pixels[i] = 255;
	}
	return image;
}

std::string
TranslatorTestImage::BitmapStream() const
{
	TranslatorBitmap header{};
	header.magic = B_TRANSLATOR_BITMAP;
	// BRect bounds are inclusive, so a width of 40 ends at 39; Decode adds the 1 back.
	header.bounds = BRect(0, 0, width - 1, height - 1);
	header.rowBytes = uint32(width * PixelBytes());
	header.colors = space;
	header.dataSize = header.rowBytes * uint32(height);
	uint8 bytes[B_TRANSLATOR_BITMAP_HEADER_SIZE];
	translator_bitmap_to_stream(header, bytes);
	std::string stream(reinterpret_cast<const char*>(bytes), sizeof(bytes));
	stream.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
	return stream;
}

namespace {

// Visits the per-channel differences MaxDifference and MeanDifference report.
template <typename Visit>
bool
ForEachDifference(const TranslatorTestImage& a, const TranslatorTestImage& b, Visit visit)
{
	if (a.width != b.width || a.height != b.height)
		return false;
	// Alpha counts only when both pictures are B_RGBA32. Two grey ones compare a single byte, and
	// other pairs compare three colour channels and leave the fourth byte out.
	const bool gray = a.space == B_GRAY8 && b.space == B_GRAY8;
	const bool alpha = a.space == B_RGBA32 && b.space == B_RGBA32;
	for (int32 y = 0; y < a.height; y++) {
		for (int32 x = 0; x < a.width; x++) {
			const uint8* p = a.At(x, y);
			const uint8* q = b.At(x, y);
			for (int c = 0; c < (gray ? 1 : alpha ? 4 : 3); c++) {
				// A grey pixel against a colour one compares its grey to each channel.
				int pa = a.space == B_GRAY8 ? p[0] : p[c];
				int qb = b.space == B_GRAY8 ? q[0] : q[c];
				visit(std::abs(pa - qb));
			}
		}
	}
	return true;
}

} // namespace

int
TranslatorTestImage::MaxDifference(const TranslatorTestImage& a, const TranslatorTestImage& b)
{
	// Pictures of different size yield -1, which fails a test for exactly 0; a caller that checks
	// only an upper bound has to rule it out.
	int worst = 0;
	if (!ForEachDifference(a, b, [&](int d) { worst = std::max(worst, d); }))
		return -1;
	return worst;
}

double
TranslatorTestImage::MeanDifference(const TranslatorTestImage& a, const TranslatorTestImage& b)
{
	double sum = 0;
	size_t count = 0;
	if (!ForEachDifference(a, b, [&](int d) {
			sum += d;
			count++;
		}))
		return -1;
	// A picture without pixels has nothing to average and counts as equal.
	return count == 0 ? 0 : sum / double(count);
}

status_t
TranslatorRun::Decode(BTranslator& translator, const std::string& file, TranslatorTestImage* out)
{
	BMemoryIO source(file.data(), file.size());
	BMallocIO destination;
	status_t status = translator.Translate(&source, nullptr, nullptr, B_TRANSLATOR_BITMAP,
		&destination);
	if (status != B_OK)
		return status;
	const uint8* bytes = static_cast<const uint8*>(destination.Buffer());
	TranslatorBitmap header;
	// The header's length is checked before it is parsed and the data length after, because
	// dataSize comes from the header. `out` is written only when both hold, so a failed call
	// leaves it as it was.
	if (destination.BufferLength() < B_TRANSLATOR_BITMAP_HEADER_SIZE
		|| !translator_bitmap_from_stream(bytes, &header))
		return B_BAD_DATA;
	if (destination.BufferLength() < B_TRANSLATOR_BITMAP_HEADER_SIZE + header.dataSize)
		return B_BAD_DATA;
	out->width = int32(header.bounds.IntegerWidth() + 1);
	out->height = int32(header.bounds.IntegerHeight() + 1);
	out->space = header.colors;
	const size_t rowLength = size_t(out->width) * out->PixelBytes();
	out->pixels.resize(rowLength * out->height);
	// Rows are copied one at a time, since header.rowBytes may be longer than the pixels of a row.
	for (int32 y = 0; y < out->height; y++) {
		memcpy(out->pixels.data() + y * rowLength,
			bytes + B_TRANSLATOR_BITMAP_HEADER_SIZE + size_t(y) * header.rowBytes, rowLength);
	}
	return B_OK;
}

status_t
TranslatorRun::Encode(BTranslator& translator, const TranslatorTestImage& image, uint32 type,
	std::string* file)
{
	std::string stream = image.BitmapStream();
	BMemoryIO source(stream.data(), stream.size());
	BMallocIO destination;
	status_t status = translator.Translate(&source, nullptr, nullptr, type, &destination);
	if (status == B_OK)
		file->assign(static_cast<const char*>(destination.Buffer()), destination.BufferLength());
	return status;
}

uint32
TranslatorRun::Identify(BTranslator& translator, const std::string& file, uint32 wantType)
{
	BMemoryIO source(file.data(), file.size());
	translator_info info{};
	if (translator.Identify(&source, nullptr, nullptr, &info, wantType) != B_OK)
		return 0;
	return info.type;
}

bool
TranslatorRun::HaveConvert()
{
	return access("/usr/bin/convert", X_OK) == 0;
}

bool
TranslatorRun::ReadWithConvert(const std::string& file, const char* extension,
	TranslatorTestImage* out)
{
	if (!HaveConvert())
		return false;
	std::string in = TempPath(extension);
	std::string raw = TempPath(".rgba");
	{
		// The enclosing block closes the stream, so the file is fully written before the command
		// runs.
		std::ofstream stream(in, std::ios::binary);
		stream.write(file.data(), std::streamsize(file.size()));
	}
	std::string size = TempPath(".txt");
	std::string command = "/usr/bin/convert '" + in + "' -format '%w %h' -write info:'" + size
		+ "' -depth 8 rgba:'" + raw + "' 2>/dev/null";
	bool ok = system(command.c_str()) == 0;
	std::string dimensions = ReadFile(size);
	std::string rgba = ReadFile(raw);
	// All three files go before the result is looked at, so no return below leaves them behind.
	unlink(in.c_str());
	unlink(raw.c_str());
	unlink(size.c_str());
	if (!ok)
		return false;
	std::istringstream parse(dimensions);
	parse >> out->width >> out->height;
	// The output was asked for as 8-bit RGBA, so it must be exactly four bytes per pixel of the
	// stated size; a mismatch counts as no result.
	if (!parse || out->width <= 0 || rgba.size() != size_t(out->width) * out->height * 4)
		return false;
	out->space = B_RGBA32;
	out->pixels.resize(rgba.size());
	for (size_t i = 0; i < rgba.size(); i += 4) {
		out->pixels[i] = uint8(rgba[i + 2]);
		out->pixels[i + 1] = uint8(rgba[i + 1]);
		out->pixels[i + 2] = uint8(rgba[i]);
		out->pixels[i + 3] = uint8(rgba[i + 3]);
	}
	return true;
}

std::string
TranslatorRun::ReadFile(const std::string& path)
{
	// A file that cannot be opened reads as an empty string.
	std::ifstream stream(path, std::ios::binary);
	std::ostringstream bytes;
	bytes << stream.rdbuf();
	return bytes.str();
}

std::string
TranslatorRun::TempPath(const char* extension)
{
	// The process id keeps parallel test runs apart, and the counter does so for calls within one
	// run. Only a name is made, so the caller has to keep it to find and remove its file.
	static int counter = 0;
	char path[256];
	snprintf(path, sizeof(path), "/tmp/lumo-translator-test-%d-%d%s", int(getpid()), counter++,
		extension);
	return path;
}
