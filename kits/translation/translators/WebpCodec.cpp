/*
 * Decodes a still WebP into a BGRA buffer and hands it to OrientedRows with the orientation from
 * the file's EXIF chunk, or encodes 32-bit rows straight into a stream through libwebp's writer
 * callback. Decoding checks the header's size before it allocates, and accepts a truncated file
 * once at least one row has come out. Both directions turn libwebp's failures into status codes.
 */
#include "WebpCodec.h"

#include "DecodeLimits.h"
#include "ExifOrientation.h"
#include "OrientedRows.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <webp/decode.h>
#include <webp/encode.h>

namespace {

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
	// The chunks start after "RIFF", the file size and "WEBP", 12 bytes in; each opens with a
	// four-byte name and a four-byte size.
	size_t offset = 12;
	while (offset + 8 <= length) {
		uint64 chunkSize = ReadLittle32(data + offset + 4);
		if (chunkSize > length - offset - 8)
			break;
		if (memcmp(data + offset, "EXIF", 4) == 0)
			return ExifOrientation::Find(data + offset + 8, size_t(chunkSize));
		// Chunks are padded to even length and the size leaves the padding out: a size of 5
		// advances 8 + 5 + 1 = 14 bytes.
		offset += 8 + size_t(chunkSize) + (chunkSize & 1);
	}
	return 1;
}

struct IDecoderDeleter {
	void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

int
WriteToStream(const uint8_t* data, size_t size, const WebPPicture* picture)
{
	auto* destination = static_cast<BPositionIO*>(picture->custom_ptr);
	// libwebp takes 0 as a failed write and stops encoding, so a short write counts as a failure
	// too.
	return destination->Write(data, size) == ssize_t(size) ? 1 : 0;
}

struct PictureFreer {
	void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};

} // namespace

bool
WebpCodec::Identify(const uint8* header, size_t length)
{
	return length >= 12 && memcmp(header, "RIFF", 4) == 0 && memcmp(header + 8, "WEBP", 4) == 0;
}

status_t
WebpCodec::Decode(const uint8* data, size_t length, RowSink& sink)
{
	WebPDecoderConfig config;
	if (!WebPInitDecoderConfig(&config))
		return B_ERROR;
	if (WebPGetFeatures(data, length, &config.input) != VP8_STATUS_OK)
		return B_ILLEGAL_DATA;
	if (config.input.has_animation)
		return B_NO_TRANSLATOR;
	const uint32 width = uint32(config.input.width);
	const uint32 height = uint32(config.input.height);
	status_t status = DecodeLimits::Check(width, height, 4);
	if (status != B_OK)
		return status;

	const size_t stride = size_t(width) * 4;
	const size_t size = stride * height;
	// Zeroed, so that rows a truncated file never reaches come out as zero bytes rather than stray
	// memory.
	std::unique_ptr<uint8, decltype(&free)> pixels(static_cast<uint8*>(calloc(size, 1)), free);
	if (!pixels)
		return B_NO_MEMORY;
	config.output.colorspace = MODE_BGRA;
	config.output.is_external_memory = 1;
	config.output.u.RGBA.rgba = pixels.get();
	config.output.u.RGBA.stride = int(stride);
	config.output.u.RGBA.size = size;

	// The incremental decoder is what tells how far a truncated file got.
	std::unique_ptr<WebPIDecoder, IDecoderDeleter> decoder(WebPIDecode(nullptr, 0, &config));
	if (!decoder)
		return B_NO_MEMORY;
	VP8StatusCode result = WebPIUpdate(decoder.get(), data, length);
	if (result == VP8_STATUS_SUSPENDED) {
		int lastRow = 0;
		if (WebPIDecGetRGB(decoder.get(), &lastRow, nullptr, nullptr, nullptr) == nullptr
			|| lastRow <= 0)
			return B_ILLEGAL_DATA;
	} else if (result != VP8_STATUS_OK) {
		return B_ILLEGAL_DATA;
	}
	decoder.reset();

	color_space space = config.input.has_alpha ? B_RGBA32 : B_RGB32;
	return OrientedRows::Emit(pixels.get(), width, height, stride, space,
		FindOrientation(data, length), sink);
}

status_t
WebpCodec::Encode(const InputImage& image, float quality, bool lossless, BPositionIO* destination)
{
	if (image.space != B_RGB32 && image.space != B_RGBA32)
		return B_BAD_VALUE;
	if (image.width == 0 || image.height == 0 || image.bits == nullptr)
		return B_BAD_VALUE;
	if (image.width > WEBP_MAX_DIMENSION || image.height > WEBP_MAX_DIMENSION)
		return B_BAD_VALUE;

	WebPConfig config;
	if (!WebPConfigInit(&config))
		return B_ERROR;
	config.quality = quality < 0 ? 0 : quality > 100 ? 100 : quality;
	config.lossless = lossless ? 1 : 0;
	// Keeps the colour values under fully transparent pixels, which libwebp may otherwise change.
	config.exact = lossless ? 1 : 0;
	if (!WebPValidateConfig(&config))
		return B_BAD_VALUE;

	WebPPicture picture;
	if (!WebPPictureInit(&picture))
		return B_ERROR;
	// Made right after the init so that each return below frees the planes the import allocates;
	// the struct itself stays on the stack.
	std::unique_ptr<WebPPicture, PictureFreer> freer(&picture);
	picture.width = int(image.width);
	picture.height = int(image.height);
	// Lossless coding works on ARGB, lossy on YUV; this must be set before the import, which picks
	// the planes to fill by it.
	picture.use_argb = lossless ? 1 : 0;
	int imported = image.HasAlpha()
		? WebPPictureImportBGRA(&picture, image.bits, int(image.bytesPerRow))
		: WebPPictureImportBGRX(&picture, image.bits, int(image.bytesPerRow));
	if (!imported)
		return B_NO_MEMORY;
	picture.writer = WriteToStream;
	picture.custom_ptr = destination;
	if (!WebPEncode(&config, &picture))
		return picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ? B_NO_MEMORY : B_IO_ERROR;
	return B_OK;
}
