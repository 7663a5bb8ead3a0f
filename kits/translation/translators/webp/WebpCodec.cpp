/*
 * Decodes and encodes WebP in memory with libwebp, handing rows of B, G, R, A to a BitmapWriter or
 * taking them from a BitmapReader. Decode checks the features and size first, then sends an
 * animation to a canvas decoder and a still picture to the incremental one. Both paths call Begin,
 * set the colour transform, report the rows in order with RowDone and then finish. Encode collects
 * the compressed picture in memory, because the sRGB profile is added to the finished file before
 * it is written out.
 */
#include "WebpCodec.h"

#include <ColorTransform.h>
#include <ExifOrientation.h>
#include <ImageTranslator.h>
#include <TranslatorFormats.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace {

// Each byte is widened before its shift, so a top byte of 0x80 or more does not shift into the
// sign of an int. The bytes 10 01 00 00 (hex) give 272.
uint32
ReadLittle32(const uint8* p)
{
	return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

// The orientation from the container's EXIF chunk; libwebp reads only the
// image chunks.
uint32
FindOrientation(const uint8* data, size_t length)
{
	// The chunks begin after "RIFF", the four size bytes and "WEBP".
	size_t offset = 12;
	while (offset + 8 <= length) {
		uint64 chunkSize = ReadLittle32(data + offset + 4);
		// The loop condition guarantees the 8 header bytes, so this subtraction cannot wrap. A
		// chunk that claims more than is left, as in a truncated file, ends the search.
		if (chunkSize > length - offset - 8)
			break;
		if (memcmp(data + offset, "EXIF", 4) == 0)
			return uint32(exif_orientation(data + offset + 8, size_t(chunkSize)));
		// Chunks are padded to an even length, and the padding is not counted in their size: a
		// chunk of 5 bytes moves the offset by 8 + 5 + 1 = 14.
		offset += 8 + size_t(chunkSize) + (chunkSize & 1);
	}
	// 1 is the EXIF value for an upright picture.
	return 1;
}

// The container's ICCP chunk, when it has one.
std::shared_ptr<const ColorTransform>
ColorTransformFor(const uint8* data, size_t length, bool alpha)
{
	WebPData input{data, length};
	std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demux(
		WebPDemux(&input), WebPDemuxDelete);
	// Null means no conversion to set up; a container the demuxer cannot parse ends here too,
	// without failing the decode.
	if (!demux || (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) == 0)
		return nullptr;
	WebPChunkIterator chunk;
	if (!WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk))
		return nullptr;
	// The transform is built before the iterator is released, and for the pixel layout the rows
	// will have, so alpha must match the colour space given to Begin.
	auto transform = ColorTransform::ForProfile(chunk.chunk.bytes, chunk.chunk.size,
		alpha ? ColorTransform::kBGRA8 : ColorTransform::kBGRX8);
	WebPDemuxReleaseChunkIterator(&chunk);
	return transform;
}

struct AnimationDeleter {
	void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The first frame of an animation, drawn on its canvas as the animation
// shows it.
status_t
DecodeFirstFrame(const uint8* data, size_t length, uint32 width, uint32 height, bool alpha,
	uint32 orientation, BitmapWriter& out)
{
	WebPAnimDecoderOptions options;
	if (!WebPAnimDecoderOptionsInit(&options))
		return B_ERROR;
	options.color_mode = MODE_BGRA;
	options.use_threads = 0;
	WebPData input{data, length};
	std::unique_ptr<WebPAnimDecoder, AnimationDeleter> decoder(
		WebPAnimDecoderNew(&input, &options));
	if (!decoder)
		return B_ILLEGAL_DATA;
	WebPAnimInfo info;
	// The copy below trusts width and height for the extent of the canvas, so a canvas of another
	// size is refused.
	if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.canvas_width != width
		|| info.canvas_height != height)
		return B_ILLEGAL_DATA;
	uint8_t* canvas = nullptr;
	int timestamp = 0;
	// The canvas belongs to the decoder and is valid while that lives; it is fetched before Begin,
	// so a broken frame fails before any output is started.
	if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || canvas == nullptr)
		return B_ILLEGAL_DATA;
	status_t status = out.Begin(width, height, alpha ? B_RGBA32 : B_RGB32, int32(orientation));
	if (status != B_OK)
		return status;
	status = out.SetColorTransform(ColorTransformFor(data, length, alpha));
	if (status != B_OK)
		return status;
	const size_t rowBytes = size_t(width) * 4;
	for (uint32 y = 0; y < height; y++) {
		memcpy(out.Row(int32(y)), canvas + size_t(y) * rowBytes, rowBytes);
		status = out.RowDone(int32(y));
		if (status != B_OK)
			return status;
	}
	return out.Finish();
}

struct IDecoderDeleter {
	void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

// Frees the pixel planes the picture owns, not the structure, which is on the stack in Encode. The
// same holds for the two clearers below.
struct PictureFreer {
	void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};

struct MemoryWriterClearer {
	void operator()(WebPMemoryWriter* writer) const { WebPMemoryWriterClear(writer); }
};

struct MuxDeleter {
	void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

struct DataClearer {
	void operator()(WebPData* data) const { WebPDataClear(data); }
};

// The encoded picture in its extended container, with an ICCP chunk that
// says its pixels are sRGB: a reader that manages colour would otherwise
// take them for its monitor's own.
status_t
WriteTaggedSRGB(const uint8* encoded, size_t size, BPositionIO* destination)
{
	const std::vector<uint8>& profile = ColorTransform::SRGBProfile();
	// Without a profile to embed, the picture goes out as it was encoded.
	if (profile.empty())
		return write_all(destination, encoded, size);
	WebPData image{encoded, size};
	// The 0 here and in WebPMuxSetChunk tells the mux not to copy: it points into the encoded data
	// and the profile, which must both stay alive until it is assembled.
	std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&image, 0));
	if (!mux)
		return B_NO_MEMORY;
	WebPData icc{profile.data(), profile.size()};
	if (WebPMuxSetChunk(mux.get(), "ICCP", &icc, 0) != WEBP_MUX_OK)
		return B_NO_MEMORY;
	WebPData assembled;
	WebPDataInit(&assembled);
	std::unique_ptr<WebPData, DataClearer> clearer(&assembled);
	if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
		return B_NO_MEMORY;
	return write_all(destination, assembled.bytes, assembled.size);
}

} // namespace

bool
WebpCodec::Identify(const uint8* header, size_t length)
{
	// The length is tested first so that a short header is not read past its end. Bytes 4 to 7
	// hold the size and are not compared.
	return length >= 12 && memcmp(header, "RIFF", 4) == 0 && memcmp(header + 8, "WEBP", 4) == 0;
}

status_t
WebpCodec::Decode(const uint8* data, size_t length, BitmapWriter& out)
{
	WebPDecoderConfig config;
	if (!WebPInitDecoderConfig(&config))
		return B_ERROR;
	if (WebPGetFeatures(data, length, &config.input) != VP8_STATUS_OK)
		return B_ILLEGAL_DATA;
	const uint32 width = uint32(config.input.width);
	const uint32 height = uint32(config.input.height);
	status_t status = translator_check_size(width, height, 4);
	if (status != B_OK)
		return status;

	const uint32 orientation = FindOrientation(data, length);
	if (config.input.has_animation) {
		return DecodeFirstFrame(data, length, width, height, config.input.has_alpha != 0,
			orientation, out);
	}
	const color_space space = config.input.has_alpha ? B_RGBA32 : B_RGB32;
	status = out.Begin(width, height, space, int32(orientation));
	if (status != B_OK)
		return status;
	status = out.SetColorTransform(ColorTransformFor(data, length, space == B_RGBA32));
	if (status != B_OK)
		return status;

	// Straight into the bitmap when the writer has one; otherwise through a
	// buffer of our own.
	const size_t rowBytes = size_t(width) * 4;
	size_t stride = rowBytes;
	uint8* target = nullptr;
	std::unique_ptr<uint8, decltype(&free)> buffer(nullptr, free);
	// The decoder needs top-down rows at one positive stride. Rows that run upwards or lie closer
	// than rowBytes go through the buffer instead; with a single row there is no stride to
	// measure.
	if (out.Direct() && height > 1 && out.Row(1) > out.Row(0)
		&& size_t(out.Row(1) - out.Row(0)) >= rowBytes) {
		target = out.Row(0);
		stride = size_t(out.Row(1) - out.Row(0));
	} else if (out.Direct() && height == 1) {
		target = out.Row(0);
	} else {
		// Zeroed, so rows a truncated file never reaches stay black and transparent.
		buffer.reset(static_cast<uint8*>(calloc(height, rowBytes)));
		if (!buffer)
			return B_NO_MEMORY;
		target = buffer.get();
	}
	config.output.colorspace = MODE_BGRA;
	config.output.is_external_memory = 1;
	config.output.u.RGBA.rgba = target;
	config.output.u.RGBA.stride = int(stride);
	// The last row needs no padding after it: 3 rows of 40 bytes at a stride of 48 take 48 * 2 +
	// 40 = 136.
	config.output.u.RGBA.size = stride * (height - 1) + rowBytes;

	// The incremental decoder is what tells how far a truncated file got.
	std::unique_ptr<WebPIDecoder, IDecoderDeleter> decoder(WebPIDecode(nullptr, 0, &config));
	if (!decoder)
		return B_NO_MEMORY;
	// Unlike an append, an update does not copy the input, so data must stay in place until the
	// decoder is gone.
	VP8StatusCode result = WebPIUpdate(decoder.get(), data, length);
	bool truncated = result == VP8_STATUS_SUSPENDED;
	if (truncated) {
		int lastRow = 0;
		// Suspended means the data ran out. The call is made just to learn whether at least one
		// row came out; if none did, the file is an error.
		if (WebPIDecGetRGB(decoder.get(), &lastRow, nullptr, nullptr, nullptr) == nullptr
			|| lastRow <= 0)
			return B_ILLEGAL_DATA;
	} else if (result != VP8_STATUS_OK) {
		return B_ILLEGAL_DATA;
	}
	// The decoder is finished with the target before RowDone gets to work on the rows in it.
	decoder.reset();

	for (uint32 y = 0; y < height; y++) {
		if (buffer)
			memcpy(out.Row(int32(y)), buffer.get() + size_t(y) * rowBytes, rowBytes);
		status = out.RowDone(int32(y));
		if (status != B_OK)
			return status;
	}
	return truncated ? out.FinishTruncated() : out.Finish();
}

status_t
WebpCodec::Encode(BitmapReader& in, float quality, bool lossless, BPositionIO* destination)
{
	const int32 width = in.Width();
	const int32 height = in.Height();
	if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
		return B_BAD_VALUE;

	WebPConfig config;
	if (!WebPConfigInit(&config))
		return B_ERROR;
	// Clamped, so -5 becomes 0 and 250 becomes 100; the validation below would refuse them.
	config.quality = quality < 0 ? 0 : quality > 100 ? 100 : quality;
	config.lossless = lossless ? 1 : 0;
	// Without exact, libwebp may change the colour under fully transparent pixels to compress
	// better, even in lossless mode.
	config.exact = lossless ? 1 : 0;
	if (!WebPValidateConfig(&config))
		return B_BAD_VALUE;

	WebPPicture picture;
	if (!WebPPictureInit(&picture))
		return B_ERROR;
	picture.width = width;
	picture.height = height;
	// Must be set before the allocation, which then provides the ARGB plane filled below instead
	// of YUV planes.
	picture.use_argb = 1;
	if (!WebPPictureAlloc(&picture))
		return B_NO_MEMORY;
	std::unique_ptr<WebPPicture, PictureFreer> freer(&picture);
	// An ARGB word in memory is B, G, R, A on this machine, as our rows.
	const bool alpha = in.HasAlpha();
	for (int32 y = 0; y < height; y++) {
		// argb_stride counts pixels, not bytes, and may be larger than the width.
		uint32* row = picture.argb + size_t(y) * size_t(picture.argb_stride);
		memcpy(row, in.RowBGRA(y), size_t(width) * 4);
		// The fourth byte means nothing in a bitmap without alpha, so it is made opaque:
		// 0x00102030 becomes 0xff102030. Left at zero it would be encoded as transparency.
		if (!alpha) {
			for (int32 x = 0; x < width; x++)
				row[x] |= 0xff000000u;
		}
	}
	WebPMemoryWriter encoded;
	WebPMemoryWriterInit(&encoded);
	std::unique_ptr<WebPMemoryWriter, MemoryWriterClearer> clearer(&encoded);
	picture.writer = WebPMemoryWrite;
	picture.custom_ptr = &encoded;
	if (!WebPEncode(&config, &picture))
		return picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ? B_NO_MEMORY : B_ERROR;
	// The pixels are no longer needed, and freeing them now lowers the memory in use while the
	// container is assembled. The encoded bytes belong to the writer and stay.
	freer.reset();
	return WriteTaggedSRGB(encoded.mem, encoded.size, destination);
}
