#include "TiffCodec.h"

#include "TiffSampleReader.h"

#include <ColorTransform.h>
#include <TranslatorFormats.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Our own uint8...uint64 are the same types; libtiff's copies are deprecated.
#define TIFF_DISABLE_DEPRECATED
#include <tiffio.h>

namespace {

// No single allocation of libtiff's may exceed this: enough for one strip of
// a picture at the pixel limit with four bytes a pixel, far less than the
// library's own default, which has none.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t(1) << 30;

struct ClientStream {
	BPositionIO* io;
	off_t base;
};

tmsize_t
ReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
	auto* stream = static_cast<ClientStream*>(handle);
	ssize_t got = stream->io->Read(buffer, size_t(size));
	return got < 0 ? -1 : tmsize_t(got);
}

tmsize_t
WriteProc(thandle_t handle, void* buffer, tmsize_t size)
{
	auto* stream = static_cast<ClientStream*>(handle);
	ssize_t written = stream->io->Write(buffer, size_t(size));
	return written < 0 ? -1 : tmsize_t(written);
}

toff_t
SeekProc(thandle_t handle, toff_t offset, int whence)
{
	auto* stream = static_cast<ClientStream*>(handle);
	off_t position;
	switch (whence) {
		case SEEK_SET:
			if (offset > toff_t(INT64_MAX - stream->base))
				return toff_t(-1);
			position = stream->io->Seek(stream->base + off_t(offset), SEEK_SET);
			break;
		case SEEK_CUR:
			position = stream->io->Seek(off_t(offset), SEEK_CUR);
			break;
		case SEEK_END:
			position = stream->io->Seek(off_t(offset), SEEK_END);
			break;
		default:
			return toff_t(-1);
	}
	if (position < stream->base)
		return toff_t(-1);
	return toff_t(position - stream->base);
}

int
CloseProc(thandle_t)
{
	return 0;
}

toff_t
SizeProc(thandle_t handle)
{
	auto* stream = static_cast<ClientStream*>(handle);
	off_t size = 0;
	if (stream->io->GetSize(&size) != B_OK || size < stream->base)
		return 0;
	return toff_t(size - stream->base);
}

int
MapProc(thandle_t, void**, toff_t*)
{
	return 0;
}

void
UnmapProc(thandle_t, void*, toff_t)
{
}

// libtiff reports through these; the translator reports through its status,
// so the messages are dropped instead of going to standard error.
int
QuietHandler(TIFF*, void*, const char*, const char*, va_list)
{
	return 1;
}

struct TiffCloser {
	void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPointer = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsFreer {
	void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

TiffPointer
Open(ClientStream& stream, const char* mode)
{
	std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
	if (!options)
		return nullptr;
	TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAllocation);
	TIFFOpenOptionsSetErrorHandlerExtR(options.get(), QuietHandler, nullptr);
	TIFFOpenOptionsSetWarningHandlerExtR(options.get(), QuietHandler, nullptr);
	return TiffPointer(TIFFClientOpenExt("stream", mode, &stream, ReadProc, WriteProc, SeekProc,
		CloseProc, SizeProc, MapProc, UnmapProc, options.get()));
}

struct RGBAImageEnder {
	void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// libtiff packs a pixel as A << 24 | B << 16 | G << 8 | R; the bitmap wants
// the bytes B, G, R, A, that is A << 24 | R << 16 | G << 8 | B.
inline uint32
SwapRedBlue(uint32 pixel)
{
	return (pixel & 0xff00ff00u) | ((pixel & 0xffu) << 16) | ((pixel >> 16) & 0xffu);
}

inline uint32
Unpremultiply(uint32 pixel)
{
	uint32 alpha = pixel >> 24;
	if (alpha == 0 || alpha == 255)
		return pixel;
	uint32 out = pixel & 0xff000000u;
	for (int shift = 0; shift < 24; shift += 8) {
		// Rounded down, as the reference decoders do.
		uint32 channel = ((pixel >> shift) & 0xffu) * 255 / alpha;
		out |= (channel > 255 ? 255 : channel) << shift;
	}
	return out;
}

// Whether every strip or tile holding rows [y, y + rows) lies inside the file:
// a file cut short ends at the first band that does not.
bool
BandInFile(TIFF* tif, uint32 y, uint32 rows, uint32 width, uint64 fileSize)
{
	uint16 planar = PLANARCONFIG_CONTIG, samples = 1;
	TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
	TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
	const uint16 planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
	uint32 tileWidth = width, tileLength = rows;
	if (TIFFIsTiled(tif)) {
		TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
		TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
		if (tileWidth == 0 || tileLength == 0)
			return false;
	}
	for (uint16 plane = 0; plane < planes; plane++) {
		for (uint32 row = y; row < y + rows; row += tileLength) {
			for (uint32 x = 0; x < width; x += tileWidth) {
				uint32 index = TIFFIsTiled(tif) ? TIFFComputeTile(tif, x, row, 0, plane)
												: TIFFComputeStrip(tif, row, plane);
				uint64 offset = TIFFGetStrileOffset(tif, index);
				uint64 count = TIFFGetStrileByteCount(tif, index);
				if (count == 0 || offset > fileSize || count > fileSize - offset)
					return false;
			}
		}
	}
	return true;
}

// Eight-bit RGB(A) and grey(+alpha), and palette images, in contiguous strips
// are read as they are: the RGBA interface would premultiply unassociated
// alpha, which cannot be undone exactly, and cuts 16-bit palette entries
// to their high byte. Returns false when the file is not that simple.
bool
IsPlain(TIFF* tif, uint16* outSamples, bool* outAlpha, bool* outAssociated, uint16* outBits)
{
	uint16 bits = 0, samples = 0, photometric = 0, planar = 0, compression = 0;
	uint16 extraCount = 0;
	uint16* extra = nullptr;
	if (TIFFIsTiled(tif) || !TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits)
		|| !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples)
		|| !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)
		|| !TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar)
		|| !TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression))
		return false;
	TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
	if (planar != PLANARCONFIG_CONTIG || compression == COMPRESSION_OJPEG)
		return false;
	*outBits = bits;
	if (photometric == PHOTOMETRIC_PALETTE) {
		*outAlpha = false;
		*outSamples = 1;
		return samples == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
	}
	if (bits != 8 && !(bits == 16 && (photometric == PHOTOMETRIC_RGB
			|| photometric == PHOTOMETRIC_SEPARATED)))
		return false;
	uint16 colours;
	uint16 inks = INKSET_CMYK;
	TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
	if (photometric == PHOTOMETRIC_RGB)
		colours = 3;
	else if (photometric == PHOTOMETRIC_MINISBLACK)
		colours = 1;
	else if (photometric == PHOTOMETRIC_SEPARATED && inks == INKSET_CMYK && samples == 4)
		colours = 4;
	else
		return false;
	if (samples == colours) {
		*outAlpha = false;
	} else if (samples == colours + 1 && extraCount == 1 && extra != nullptr
		&& extra[0] != EXTRASAMPLE_UNSPECIFIED) {
		*outAlpha = true;
		*outAssociated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
	} else {
		return false;
	}
	*outSamples = samples;
	return true;
}

// The ICC tag, or for CMYK without one a standard press profile.
std::shared_ptr<const ColorTransform>
ColorTransformFor(TIFF* tif, ColorTransform::Layout layout)
{
	uint32 size = 0;
	void* profile = nullptr;
	std::shared_ptr<const ColorTransform> transform;
	if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &profile) && profile != nullptr)
		transform = ColorTransform::ForProfile(profile, size, layout);
	if (transform == nullptr
		&& (layout == ColorTransform::kCMYK8 || layout == ColorTransform::kCMYK16
			|| layout == ColorTransform::kCMYKA8 || layout == ColorTransform::kCMYKA16))
		transform = ColorTransform::ForStandardCMYK(layout);
	return transform;
}

// Ends a picture whose rows from y on could not be read: they stay black,
// so that a file cut short still shows what it has. Without a single row
// there is no picture at all.
status_t
FinishShort(BitmapWriter& out, uint32 y, uint32 height)
{
	if (y == 0)
		return B_ILLEGAL_DATA;
	for (; y < height; y++) {
		memset(out.Row(int32(y)), 0, size_t(out.BytesPerRow()));
		status_t status = out.RowDone(int32(y));
		if (status != B_OK)
			return status;
	}
	return out.Finish();
}

// Reads the plain layout above row by row; a row that cannot be read ends
// the picture there, the rest left black.
status_t
DecodePlain(TIFF* tif, uint32 width, uint32 height, uint16 samples, uint16 bits, bool alpha,
	bool associated, int32 orientation, uint64 fileSize, BitmapWriter& out)
{
	uint16 photometric = 0;
	TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
	uint32 palette[256] = {};
	const bool indexed = photometric == PHOTOMETRIC_PALETTE;
	if (indexed) {
		uint16 *red = nullptr, *green = nullptr, *blue = nullptr;
		if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
			return B_ILLEGAL_DATA;
		const uint32 entries = 1u << bits;
		// Some writers store 8-bit values in the 16-bit map.
		bool eightBit = true;
		for (uint32 i = 0; i < entries; i++)
			eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
		// Rounded down, as the reference decoders do.
		auto scale = [eightBit](uint16 v) { return eightBit ? uint32(v) : uint32(v) * 255 / 65535; };
		for (uint32 i = 0; i < entries; i++)
			palette[i] = 0xff000000u | scale(red[i]) << 16 | scale(green[i]) << 8 | scale(blue[i]);
	}
	const bool gray = samples == 1 && !indexed;
	const color_space space = gray ? B_GRAY8 : alpha ? B_RGBA32 : B_RGB32;
	tmsize_t lineSize = TIFFScanlineSize(tif);
	if (lineSize < (tmsize_t(width) * samples * bits + 7) / 8)
		return B_ILLEGAL_DATA;
	std::unique_ptr<uint8, decltype(&free)> line(static_cast<uint8*>(malloc(size_t(lineSize))),
		free);
	if (!line)
		return B_NO_MEMORY;
	status_t status = out.Begin(width, height, space, orientation);
	if (status != B_OK)
		return status;
	const bool ink = photometric == PHOTOMETRIC_SEPARATED;
	// 16 bits a sample with a profile went to DecodeSamples: these have
	// none and are cut to 8 bits.
	if (bits == 8) {
		status = out.SetColorTransform(
			ColorTransformFor(tif, gray ? ColorTransform::kGray8
					: ink                ? ColorTransform::kCMYK8
					: alpha              ? ColorTransform::kBGRA8
										 : ColorTransform::kBGRX8));
		if (status != B_OK)
			return status;
	}
	uint32 y = 0;
	for (; y < height; y++) {
		if (!BandInFile(tif, y, 1, width, fileSize) || TIFFReadScanline(tif, line.get(), y, 0) < 0)
			break;
		uint8* in = line.get();
		uint8* row = out.Row(int32(y));
		if (bits == 16) {
			const uint16* wideIn = reinterpret_cast<const uint16*>(line.get());
			for (size_t i = 0; i < size_t(width) * samples; i++)
				in[i] = uint8((uint32(wideIn[i]) * 255 + 32767) / 65535);
		}
		if (indexed) {
			const uint32 mask = (1u << bits) - 1;
			for (uint32 x = 0; x < width; x++) {
				uint32 bit = x * bits;
				uint32 index = (in[bit / 8] >> (8 - bits - bit % 8)) & mask;
				memcpy(row + size_t(x) * 4, &palette[index], 4);
			}
		} else if (gray) {
			memcpy(row, in, width);
		} else if (ink && out.Converts()) {
			memcpy(row, in, size_t(width) * 4);
		} else if (ink) {
			// No profile to be had: ink multiplied out, as a last resort.
			for (uint32 x = 0; x < width; x++, in += 4, row += 4) {
				uint32 k = 255 - in[3];
				row[0] = uint8((255 - in[2]) * k / 255);
				row[1] = uint8((255 - in[1]) * k / 255);
				row[2] = uint8((255 - in[0]) * k / 255);
				row[3] = 255;
			}
		} else {
			for (uint32 x = 0; x < width; x++, in += samples, row += 4) {
				uint32 a = samples == 4 || samples == 2 ? in[samples - 1] : 255;
				if (samples == 2) {
					row[0] = row[1] = row[2] = in[0];
				} else {
					row[0] = in[2];
					row[1] = in[1];
					row[2] = in[0];
				}
				row[3] = uint8(a);
				if (associated) {
					uint32 pixel;
					memcpy(&pixel, row, 4);
					pixel = Unpremultiply(pixel);
					memcpy(row, &pixel, 4);
				}
			}
		}
		status = out.RowDone(int32(y));
		if (status != B_OK)
			return status;
	}
	return FinishShort(out, y, height);
}

// What the samples of a file are, for a conversion from them as stored.
struct SampleLayout {
	uint16 colours;
	bool alpha;
	bool associated;
	ColorTransform::Layout layout;
};

// Files whose colour is converted from the samples as stored: 16-bit RGB
// and grey with a profile, which the reductions to 8 bits below would cut
// before the conversion, and CMYK with a profile or through the standard
// one, with or without alpha, in any arrangement of strips, tiles and
// planes. Everything else, untagged 16-bit pictures included, goes the
// ways below.
bool
WantsSamples(TIFF* tif, SampleLayout* layout, std::shared_ptr<const ColorTransform>* transform)
{
	uint16 bits = 0, samples = 0, photometric = 0, compression = 0, inks = INKSET_CMYK;
	uint16 extraCount = 0;
	uint16* extra = nullptr;
	if (!TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits)
		|| !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples)
		|| !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)
		|| !TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression))
		return false;
	TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
	TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
	if (compression == COMPRESSION_OJPEG || (bits != 8 && bits != 16))
		return false;
	if (photometric == PHOTOMETRIC_RGB && bits == 16)
		layout->colours = 3;
	else if (photometric == PHOTOMETRIC_MINISBLACK && bits == 16)
		layout->colours = 1;
	else if (photometric == PHOTOMETRIC_SEPARATED && inks == INKSET_CMYK)
		layout->colours = 4;
	else
		return false;
	if (samples == layout->colours) {
		layout->alpha = false;
		layout->associated = false;
	} else if (samples == layout->colours + 1 && extraCount == 1 && extra != nullptr
		&& extra[0] != EXTRASAMPLE_UNSPECIFIED) {
		layout->alpha = true;
		layout->associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
	} else {
		return false;
	}
	using CT = ColorTransform;
	const bool wide = bits == 16;
	switch (layout->colours) {
		case 1:
			layout->layout = layout->alpha ? CT::kGrayAlpha16 : CT::kGray16;
			break;
		case 3:
			layout->layout = layout->alpha ? CT::kRGBA16 : CT::kRGB16;
			break;
		default:
			layout->layout = layout->alpha ? (wide ? CT::kCMYKA16 : CT::kCMYKA8)
										   : (wide ? CT::kCMYK16 : CT::kCMYK8);
			break;
	}
	*transform = ColorTransformFor(tif, layout->layout);
	return *transform != nullptr;
}

// Associated alpha is taken out before the conversion, which works on the
// colour itself; at the samples' own precision, so nothing is lost to it.
template <typename Sample>
void
Unassociate(Sample* pixels, uint32 count, uint16 samples)
{
	constexpr uint32 kMax = Sample(~Sample(0));
	for (uint32 i = 0; i < count; i++, pixels += samples) {
		uint32 alpha = pixels[samples - 1];
		if (alpha == 0 || alpha == kMax)
			continue;
		for (uint16 s = 0; s + 1 < samples; s++) {
			uint32 value = (uint32(pixels[s]) * kMax + alpha / 2) / alpha;
			pixels[s] = Sample(value > kMax ? kMax : value);
		}
	}
}

// Converts the samples as stored, band by band, to 8-bit sRGB. B_BAD_TYPE
// (before anything is written) when the reader cannot take the layout.
status_t
DecodeSamples(TIFF* tif, const SampleLayout& layout,
	const std::shared_ptr<const ColorTransform>& transform, int32 orientation, uint64 fileSize,
	BitmapWriter& out)
{
	uint32 width = 0, height = 0;
	TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
	TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
	status_t status = translator_check_size(width, height, 4);
	if (status != B_OK)
		return status;
	TiffSampleReader reader(tif);
	status = reader.Init();
	if (status != B_OK)
		return status;
	const ColorTransform::Layout target = transform->Target();
	const color_space space = target == ColorTransform::kGray8 ? B_GRAY8
		: target == ColorTransform::kBGRA8                     ? B_RGBA32
															   : B_RGB32;
	status = out.Begin(width, height, space, orientation);
	if (status != B_OK)
		return status;
	uint32 y = 0;
	while (y < height) {
		const uint32 rows = std::min(reader.BandRows(), height - y);
		if (!BandInFile(tif, y, rows, width, fileSize) || !reader.ReadBand(y, rows))
			break;
		uint8* band = const_cast<uint8*>(reader.Band());
		if (layout.associated) {
			const uint32 pixels = width * rows;
			if (reader.BitsPerSample() == 16)
				Unassociate(reinterpret_cast<uint16*>(band), pixels, reader.SamplesPerPixel());
			else
				Unassociate(band, pixels, reader.SamplesPerPixel());
		}
		status = transform->ConvertInto(band, reader.RowBytes(), int32(y), int32(rows), out);
		if (status != B_OK)
			return status;
		y += rows;
	}
	return FinishShort(out, y, height);
}

} // namespace

bool
TiffCodec::Identify(const uint8* header, size_t length)
{
	if (length < 4)
		return false;
	bool little = header[0] == 'I' && header[1] == 'I' && (header[2] == 42 || header[2] == 43)
		&& header[3] == 0;
	bool big = header[0] == 'M' && header[1] == 'M' && header[2] == 0
		&& (header[3] == 42 || header[3] == 43);
	return little || big;
}

status_t
TiffCodec::Decode(BPositionIO* source, BitmapWriter& out)
{
	ClientStream stream{source, source->Position()};
	if (stream.base < 0)
		return status_t(stream.base);
	TiffPointer tif = Open(stream, "rm");
	if (!tif)
		return B_ILLEGAL_DATA;

	SampleLayout layout;
	std::shared_ptr<const ColorTransform> transform;
	if (WantsSamples(tif.get(), &layout, &transform)) {
		uint16 orientation = ORIENTATION_TOPLEFT;
		TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
		status_t status = DecodeSamples(tif.get(), layout, transform, orientation,
			SizeProc(&stream), out);
		// A layout the reader does not take is read the other ways.
		if (status != B_BAD_TYPE)
			return status;
	}

	uint16 samples = 0;
	uint16 bits = 8;
	bool alpha = false;
	bool associated = false;
	if (IsPlain(tif.get(), &samples, &alpha, &associated, &bits)) {
		uint32 width = 0, height = 0;
		uint16 orientation = ORIENTATION_TOPLEFT;
		TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
		TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
		TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
		status_t status = translator_check_size(width, height, 4);
		if (status != B_OK)
			return status;
		return DecodePlain(tif.get(), width, height, samples, bits, alpha, associated,
			orientation, SizeProc(&stream), out);
	}

	char message[1024];
	if (!TIFFRGBAImageOK(tif.get(), message))
		return B_ILLEGAL_DATA;
	TIFFRGBAImage image;
	memset(&image, 0, sizeof(image));
	if (!TIFFRGBAImageBegin(&image, tif.get(), 0, message))
		return B_ILLEGAL_DATA;
	std::unique_ptr<TIFFRGBAImage, RGBAImageEnder> imageEnder(&image);

	const uint32 width = image.width;
	const uint32 height = image.height;
	status_t status = translator_check_size(width, height, 4);
	if (status != B_OK)
		return status;

	color_space space = B_RGB32;
	uint16 extraSamples = 0;
	uint16* extraInfo = nullptr;
	TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &extraSamples, &extraInfo);
	if (image.alpha != 0)
		space = B_RGBA32;
	else if ((image.photometric == PHOTOMETRIC_MINISBLACK
				 || image.photometric == PHOTOMETRIC_MINISWHITE)
		&& image.samplesperpixel - extraSamples == 1)
		space = B_GRAY8;

	// The rows are read as stored and the writer turns them upright, for
	// all eight orientations: libtiff's own knows only the four mirrorings.
	const int32 orientation = image.orientation;
	image.orientation = ORIENTATION_TOPLEFT;
	image.req_orientation = ORIENTATION_TOPLEFT;

	// One band of strips or tiles at a time: memory stays at one band, and a
	// file cut short keeps the bands above the first that lies beyond its
	// end. Within the file, what libtiff decodes of a damaged strip is kept,
	// as other viewers show it (fax decoders report errors on many a good file).
	uint32 band = 0;
	if (TIFFIsTiled(tif.get()))
		TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &band);
	else
		TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &band);
	if (band == 0 || band > height)
		band = height;
	std::unique_ptr<uint32, decltype(&free)> raster(
		static_cast<uint32*>(calloc(size_t(width) * band, sizeof(uint32))), free);
	if (!raster)
		return B_NO_MEMORY;

	status = out.Begin(width, height, space, orientation);
	if (status != B_OK)
		return status;
	status = out.SetColorTransform(ColorTransformFor(tif.get(), space == B_GRAY8 ? ColorTransform::kGray8
			: space == B_RGBA32 ? ColorTransform::kBGRA8 : ColorTransform::kBGRX8));
	if (status != B_OK)
		return status;
	// The RGBA interface premultiplies unassociated alpha too.
	const bool premultiplied = image.alpha != 0;
	uint32 y = 0;
	while (y < height) {
		uint32 rows = std::min(band, height - y);
		image.row_offset = int(y);
		image.col_offset = 0;
		if (!BandInFile(tif.get(), y, rows, width, SizeProc(&stream))
			|| !TIFFRGBAImageGet(&image, raster.get(), width, rows))
			break;
		for (uint32 r = 0; r < rows; r++, y++) {
			const uint32* in = raster.get() + size_t(r) * width;
			uint8* row = out.Row(int32(y));
			if (space == B_GRAY8) {
				for (uint32 x = 0; x < width; x++)
					row[x] = uint8(in[x] & 0xff);
			} else {
				for (uint32 x = 0; x < width; x++) {
					uint32 pixel = SwapRedBlue(in[x]);
					if (premultiplied)
						pixel = Unpremultiply(pixel);
					memcpy(row + size_t(x) * 4, &pixel, 4);
				}
			}
			status = out.RowDone(int32(y));
			if (status != B_OK)
				return status;
		}
	}
	return FinishShort(out, y, height);
}

bool
TiffCodec::IsSupportedCompression(uint16 compression)
{
	switch (compression) {
		case COMPRESSION_NONE:
		case COMPRESSION_LZW:
		case COMPRESSION_ADOBE_DEFLATE:
		case COMPRESSION_PACKBITS:
			return TIFFIsCODECConfigured(compression) != 0;
		default:
			return false;
	}
}

status_t
TiffCodec::Encode(BitmapReader& in, uint16 compression, BPositionIO* destination)
{
	if (!IsSupportedCompression(compression))
		return B_BAD_VALUE;

	ClientStream stream{destination, destination->Position()};
	if (stream.base < 0)
		return status_t(stream.base);
	TiffPointer tif = Open(stream, "wm");
	if (!tif)
		return B_IO_ERROR;

	const uint32 width = uint32(in.Width());
	const uint32 height = uint32(in.Height());
	const bool alpha = in.HasAlpha();
	const uint16 samples = alpha ? 4 : 3;
	TIFF* t = tif.get();
	TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
	TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
	TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
	TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
	TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
	// Decoders deliver sRGB: the file says so.
	const std::vector<uint8>& srgb = ColorTransform::SRGBProfile();
	if (!srgb.empty())
		TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32(srgb.size()), srgb.data());
	TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
	TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
	TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
	if (alpha) {
		uint16 extra = EXTRASAMPLE_UNASSALPHA;
		TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
	}
	if (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE)
		TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
	// Strips of about 8 KB, libtiff's choice, keep memory flat both ways.
	TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));

	std::vector<uint8> row(size_t(width) * samples);
	for (uint32 y = 0; y < height; y++) {
		const uint8* bgra = in.RowBGRA(int32(y));
		uint8* o = row.data();
		for (uint32 x = 0; x < width; x++, bgra += 4) {
			*o++ = bgra[2];
			*o++ = bgra[1];
			*o++ = bgra[0];
			if (alpha)
				*o++ = bgra[3];
		}
		if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
			return B_IO_ERROR;
	}
	if (!TIFFWriteDirectory(t))
		return B_IO_ERROR;
	return B_OK;
}
