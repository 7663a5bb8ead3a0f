#include "HeifCodec.h"

#include <ColorTransform.h>
#include <TranslatorFormats.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <libheif/heif.h>

namespace {

// libheif's guard on each side. It is what bounds a grid image, whose tiles
// libheif lays out on a canvas of the grid's own size whatever the image
// claims: 16384 x 16384 is our pixel limit.
constexpr int kMaxSide = 1 << 14;

struct Library {
	Library() { heif_init(nullptr); }
	~Library() { heif_deinit(); }
};

void
EnsureInitialized()
{
	static Library library;
}

struct ContextFreer {
	void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleReleaser {
	void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageReleaser {
	void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFreer {
	void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct EncoderReleaser {
	void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct EncodingOptionsFreer {
	void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};
struct NclxFreer {
	void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

status_t
StatusFor(const heif_error& error)
{
	switch (error.code) {
		case heif_error_Ok:
			return B_OK;
		case heif_error_Memory_allocation_error:
			return B_NO_MEMORY;
		case heif_error_Unsupported_filetype:
		case heif_error_Unsupported_feature:
		case heif_error_Invalid_input:
		case heif_error_Decoder_plugin_error:
			return B_ILLEGAL_DATA;
		default:
			return B_ERROR;
	}
}

bool
IsBrand(const uint8* p, const char* brand)
{
	return memcmp(p, brand, 4) == 0;
}

heif_error
WriteToStream(heif_context*, const void* data, size_t size, void* userData)
{
	auto* destination = static_cast<BPositionIO*>(userData);
	heif_error result{heif_error_Ok, heif_suberror_Unspecified, "ok"};
	if (destination->Write(data, size) != ssize_t(size))
		result = {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "write"};
	return result;
}

inline uint32
Unpremultiply(uint32 channel, uint32 alpha)
{
	if (alpha == 0 || alpha == 255)
		return channel;
	uint32 value = (channel * 255 + alpha / 2) / alpha;
	return value > 255 ? 255 : value;
}

// The colr box: an ICC profile, or nclx code points, whose primaries
// libheif has already turned into chromaticities. BT.709's primaries with
// any of the usual SDR curves are sRGB as displays show them; PQ and HLG
// (HDR) are shown as they are, unconverted.
std::shared_ptr<const ColorTransform>
ColorTransformFor(const heif_image_handle* handle, ColorTransform::Layout layout)
{
	size_t size = heif_image_handle_get_raw_color_profile_size(handle);
	if (size > 0) {
		std::vector<uint8> profile(size);
		if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok) {
			if (auto transform = ColorTransform::ForProfile(profile.data(), size, layout))
				return transform;
		}
	}
	// libheif hands the profile over even when it then fails on its code
	// points: it is ours to free either way.
	heif_color_profile_nclx* nclx = nullptr;
	heif_error error = heif_image_handle_get_nclx_color_profile(handle, &nclx);
	std::unique_ptr<heif_color_profile_nclx, decltype(&heif_nclx_color_profile_free)> owner(
		nclx, heif_nclx_color_profile_free);
	if (error.code != heif_error_Ok || nclx == nullptr)
		return nullptr;
	double gamma = 0; // sRGB's curve
	switch (nclx->transfer_characteristics) {
		case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
			gamma = 1 / 2.2;
			break;
		case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
			gamma = 1 / 2.8;
			break;
		case heif_transfer_characteristic_linear:
			gamma = 1;
			break;
		case heif_transfer_characteristic_ITU_R_BT_2100_0_PQ:
		case heif_transfer_characteristic_ITU_R_BT_2100_0_HLG:
			return nullptr;
		default:
			break;
	}
	if (nclx->color_primaries == heif_color_primaries_unspecified
		|| nclx->color_primary_white_y <= 0)
		return gamma == 0 ? nullptr : ColorTransform::ForPrimaries(nullptr, gamma, layout);
	ColorTransform::Chromaticities c = {nclx->color_primary_white_x, nclx->color_primary_white_y,
		nclx->color_primary_red_x, nclx->color_primary_red_y, nclx->color_primary_green_x,
		nclx->color_primary_green_y, nclx->color_primary_blue_x, nclx->color_primary_blue_y};
	return ColorTransform::ForPrimaries(&c, gamma, layout);
}

// Pictures of more than 8 bits with colour to convert: decoded at their
// own depth, stretched to 16 bits and converted from those. B_BAD_TYPE,
// before anything is written, when libheif cannot hand them over so.
status_t
DecodeDeep(heif_image_handle* handle, const heif_decoding_options* options, bool alpha,
	const std::shared_ptr<const ColorTransform>& transform, BitmapWriter& out)
{
	heif_image* rawImage = nullptr;
	status_t status = StatusFor(heif_decode_image(handle, &rawImage, heif_colorspace_RGB,
		alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE,
		options));
	std::unique_ptr<heif_image, ImageReleaser> image(rawImage);
	if (status != B_OK || !image)
		return status == B_OK || status == B_ERROR ? B_ILLEGAL_DATA : status;

	const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
	const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
	const int bits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
	const int channels = alpha ? 4 : 3;
	int stride = 0;
	const uint8* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved,
		&stride);
	if (plane == nullptr || width <= 0 || height <= 0 || bits <= 8 || bits > 16
		|| heif_image_get_bits_per_pixel(image.get(), heif_channel_interleaved) != channels * 16
		|| stride < width * channels * 2)
		return B_BAD_TYPE;
	status = translator_check_size(uint64(width), uint64(height), 4);
	if (status != B_OK)
		return status;
	const bool premultiplied = alpha && heif_image_is_premultiplied_alpha(image.get());

	// Samples of 10 or 12 bits, little-endian, to the full 16-bit range.
	const uint32 maximum = (1u << bits) - 1;
	std::vector<uint16> stretch(maximum + 1);
	for (uint32 v = 0; v <= maximum; v++)
		stretch[v] = uint16((v * 65535 + maximum / 2) / maximum);
	const int32 bandRows = std::max(1, std::min(height, (1 << 18) / width));
	std::vector<uint16> band;
	try {
		band.resize(size_t(width) * channels * size_t(bandRows));
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	status = out.Begin(width, height, alpha ? B_RGBA32 : B_RGB32);
	if (status != B_OK)
		return status;
	for (int y = 0; y < height; y += bandRows) {
		const int rows = std::min(bandRows, height - y);
		uint16* o = band.data();
		for (int r = 0; r < rows; r++) {
			const uint8* in = plane + size_t(y + r) * size_t(stride);
			for (int x = 0; x < width * channels; x++, in += 2)
				*o++ = stretch[std::min<uint32>(uint32(in[0]) | uint32(in[1]) << 8, maximum)];
		}
		if (premultiplied) {
			for (uint16* p = band.data(); p < o; p += 4) {
				uint32 a = p[3];
				if (a == 0 || a == 65535)
					continue;
				for (int c = 0; c < 3; c++)
					p[c] = uint16(std::min<uint32>((p[c] * 65535u + a / 2) / a, 65535));
			}
		}
		status = transform->ConvertInto(band.data(), size_t(width) * channels * 2, y, rows, out);
		if (status != B_OK)
			return status;
	}
	return out.Finish();
}

} // namespace

HeifCodec::Kind
HeifCodec::Identify(const uint8* header, size_t length)
{
	if (length < 12 || !IsBrand(header + 4, "ftyp"))
		return kNotHeif;
	uint32 boxSize = uint32(header[0]) << 24 | uint32(header[1]) << 16 | uint32(header[2]) << 8
		| uint32(header[3]);
	if (boxSize < 12)
		return kNotHeif;
	size_t end = boxSize < length ? boxSize : length;
	bool heif = false;
	bool avif = false;
	// The major brand at 8, then the minor version, then compatible brands.
	for (size_t offset = 8; offset + 4 <= end; offset += offset == 8 ? 8 : 4) {
		const uint8* brand = header + offset;
		if (IsBrand(brand, "avif") || IsBrand(brand, "avis"))
			avif = true;
		else if (IsBrand(brand, "heic") || IsBrand(brand, "heix") || IsBrand(brand, "hevc")
			|| IsBrand(brand, "hevx") || IsBrand(brand, "heim") || IsBrand(brand, "heis"))
			heif = true;
	}
	if (avif && !heif)
		return kAvif;
	if (heif)
		return kHeif;
	// A bare "mif1" file may hold either; libheif tells.
	for (size_t offset = 8; offset + 4 <= end; offset += offset == 8 ? 8 : 4) {
		if (IsBrand(header + offset, "mif1") || IsBrand(header + offset, "msf1"))
			return kHeif;
	}
	return kNotHeif;
}

status_t
HeifCodec::Decode(const uint8* data, size_t length, BitmapWriter& out)
{
	EnsureInitialized();
	std::unique_ptr<heif_context, ContextFreer> context(heif_context_alloc());
	if (!context)
		return B_NO_MEMORY;
	heif_context_set_maximum_image_size_limit(context.get(), kMaxSide);
	status_t status = StatusFor(
		heif_context_read_from_memory_without_copy(context.get(), data, length, nullptr));
	if (status != B_OK)
		return status == B_ERROR ? B_ILLEGAL_DATA : status;

	heif_image_handle* rawHandle = nullptr;
	status = StatusFor(heif_context_get_primary_image_handle(context.get(), &rawHandle));
	std::unique_ptr<heif_image_handle, HandleReleaser> handle(rawHandle);
	if (status != B_OK || !handle)
		return B_ILLEGAL_DATA;

	int claimedWidth = heif_image_handle_get_width(handle.get());
	int claimedHeight = heif_image_handle_get_height(handle.get());
	if (claimedWidth <= 0 || claimedHeight <= 0)
		return B_ILLEGAL_DATA;
	status = translator_check_size(uint64(claimedWidth), uint64(claimedHeight), 4);
	if (status != B_OK)
		return status;
	// A grid's canvas is known only as it is decoded, and libheif does not
	// hold it to the size the image claims: a few hundred bytes claiming
	// 16 x 24 decoded into 8192 x 3843 (found by the fuzz campaign). Its
	// side limit, lowered to the sides claimed, refuses that before the
	// decode. The limit holds the coded size too, which the encoders pad
	// to their block (x265: 1001 x 701 is coded as 1008 x 704, 40 x 24 as
	// 64 x 64), so it allows the claimed side rounded up to a 64-pixel
	// block; libheif refuses a side equal to its limit, hence the one.
	const int claimedSide = std::max({claimedWidth, claimedHeight,
		heif_image_handle_get_ispe_width(handle.get()),
		heif_image_handle_get_ispe_height(handle.get())});
	constexpr int kCodingBlock = 64;
	const int codedSide =
		(std::min(kMaxSide, claimedSide) + kCodingBlock - 1) / kCodingBlock * kCodingBlock;
	heif_context_set_maximum_image_size_limit(context.get(), std::min(kMaxSide, codedSide + 1));

	const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
	std::unique_ptr<heif_decoding_options, OptionsFreer> options(heif_decoding_options_alloc());
	if (!options)
		return B_NO_MEMORY;
	options->ignore_transformations = 0;
	if (heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8) {
		auto deep = ColorTransformFor(handle.get(),
			alpha ? ColorTransform::kRGBA16 : ColorTransform::kRGB16);
		if (deep != nullptr) {
			options->convert_hdr_to_8bit = 0;
			status = DecodeDeep(handle.get(), options.get(), alpha, deep, out);
			if (status != B_BAD_TYPE)
				return status;
		}
	}
	options->convert_hdr_to_8bit = 1;
	heif_image* rawImage = nullptr;
	status = StatusFor(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
		alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get()));
	std::unique_ptr<heif_image, ImageReleaser> image(rawImage);
	if (status != B_OK || !image)
		return status == B_OK || status == B_ERROR ? B_ILLEGAL_DATA : status;

	int width = heif_image_get_width(image.get(), heif_channel_interleaved);
	int height = heif_image_get_height(image.get(), heif_channel_interleaved);
	int stride = 0;
	const uint8* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved,
		&stride);
	const int channels = alpha ? 4 : 3;
	if (plane == nullptr || width <= 0 || height <= 0
		|| heif_image_get_bits_per_pixel(image.get(), heif_channel_interleaved) != channels * 8
		|| stride < width * channels)
		return B_ILLEGAL_DATA;
	status = translator_check_size(uint64(width), uint64(height), 4);
	if (status != B_OK)
		return status;
	const bool premultiplied = alpha && heif_image_is_premultiplied_alpha(image.get());

	status = out.Begin(width, height, alpha ? B_RGBA32 : B_RGB32);
	if (status != B_OK)
		return status;
	status = out.SetColorTransform(ColorTransformFor(handle.get(),
		alpha ? ColorTransform::kBGRA8 : ColorTransform::kBGRX8));
	if (status != B_OK)
		return status;
	for (int y = 0; y < height; y++) {
		const uint8* in = plane + size_t(y) * size_t(stride);
		uint8* o = out.Row(y);
		for (int x = 0; x < width; x++, in += channels, o += 4) {
			uint32 a = alpha ? in[3] : 255;
			if (premultiplied) {
				o[0] = uint8(Unpremultiply(in[2], a));
				o[1] = uint8(Unpremultiply(in[1], a));
				o[2] = uint8(Unpremultiply(in[0], a));
			} else {
				o[0] = in[2];
				o[1] = in[1];
				o[2] = in[0];
			}
			o[3] = uint8(a);
		}
		status = out.RowDone(y);
		if (status != B_OK)
			return status;
	}
	return out.Finish();
}

bool
HeifCodec::CanEncode(Kind kind)
{
	EnsureInitialized();
	if (kind == kHeif)
		return heif_have_encoder_for_format(heif_compression_HEVC) != 0;
	if (kind == kAvif)
		return heif_have_encoder_for_format(heif_compression_AV1) != 0;
	return false;
}

status_t
HeifCodec::Encode(BitmapReader& in, Kind kind, int quality, BPositionIO* destination)
{
	const int32 width = in.Width();
	const int32 height = in.Height();
	if (width > kMaxSide || height > kMaxSide)
		return B_BAD_VALUE;
	if (!CanEncode(kind))
		return B_NO_TRANSLATOR;

	std::unique_ptr<heif_context, ContextFreer> context(heif_context_alloc());
	if (!context)
		return B_NO_MEMORY;
	heif_encoder* rawEncoder = nullptr;
	status_t status = StatusFor(heif_context_get_encoder_for_format(context.get(),
		kind == kAvif ? heif_compression_AV1 : heif_compression_HEVC, &rawEncoder));
	std::unique_ptr<heif_encoder, EncoderReleaser> encoder(rawEncoder);
	if (status != B_OK || !encoder)
		return B_NO_TRANSLATOR;
	heif_encoder_set_lossy_quality(encoder.get(), quality < 0 ? 0 : quality > 100 ? 100 : quality);

	const bool alpha = in.HasAlpha();
	heif_image* rawImage = nullptr;
	status = StatusFor(heif_image_create(width, height, heif_colorspace_RGB,
		alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &rawImage));
	std::unique_ptr<heif_image, ImageReleaser> picture(rawImage);
	if (status != B_OK || !picture)
		return B_NO_MEMORY;
	status = StatusFor(heif_image_add_plane(picture.get(), heif_channel_interleaved, width,
		height, 8));
	if (status != B_OK)
		return B_NO_MEMORY;
	int stride = 0;
	uint8* plane = heif_image_get_plane(picture.get(), heif_channel_interleaved, &stride);
	if (plane == nullptr)
		return B_NO_MEMORY;
	for (int32 y = 0; y < height; y++) {
		const uint8* bgra = in.RowBGRA(y);
		uint8* o = plane + size_t(y) * size_t(stride);
		for (int32 x = 0; x < width; x++, bgra += 4) {
			*o++ = bgra[2];
			*o++ = bgra[1];
			*o++ = bgra[0];
			if (alpha)
				*o++ = bgra[3];
		}
	}

	// The pixels are sRGB, and the file says so. An AV1 image always carries
	// nclx code points: BT.709's primaries, sRGB's curve, the BT.601 matrix
	// the samples are encoded with, full range. libheif leaves nclx out of
	// HEIC files (macOS misreads it), so there an sRGB profile says it.
	std::unique_ptr<heif_color_profile_nclx, NclxFreer> nclx(heif_nclx_color_profile_alloc());
	std::unique_ptr<heif_encoding_options, EncodingOptionsFreer> options(
		heif_encoding_options_alloc());
	if (!nclx || !options)
		return B_NO_MEMORY;
	nclx->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
	nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
	nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
	nclx->full_range_flag = 1;
	options->output_nclx_profile = nclx.get();
	if (StatusFor(heif_image_set_nclx_color_profile(picture.get(), nclx.get())) != B_OK)
		return B_NO_MEMORY;
	const std::vector<uint8>& srgb = ColorTransform::SRGBProfile();
	if (kind == kHeif && !srgb.empty()
		&& StatusFor(heif_image_set_raw_color_profile(picture.get(), "prof", srgb.data(),
			   srgb.size()))
			!= B_OK)
		return B_NO_MEMORY;

	status = StatusFor(heif_context_encode_image(context.get(), picture.get(), encoder.get(),
		options.get(), nullptr));
	if (status != B_OK)
		return status == B_NO_MEMORY ? status : B_ERROR;
	heif_writer writer{1, WriteToStream};
	status = StatusFor(heif_context_write(context.get(), &writer, destination));
	return status == B_OK ? B_OK : B_IO_ERROR;
}
