/*
 * Converts JPEG XL data in memory to bitmap rows and bitmaps back to JPEG XL, through libjxl.
 * Decoding is a loop over the decoder's events: the basic information sets size and channels, the
 * colour encoding chooses a transform and the sample depth, the buffer request allocates the
 * pixels, and the full image goes to one of two emit functions, for 8 or 16 bits. Each step relies
 * on the values left by the one before. Encoding collects the whole picture as RGB or RGBA, adds
 * it as one frame and drains the encoder in chunks.
 */
#include "JxlCodec.h"

#include <ColorTransform.h>
#include <TranslatorFormats.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

namespace {

// These deleters let each early return in Decode and Encode release libjxl's objects.
struct DecoderDeleter {
	void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
struct EncoderDeleter {
	void operator()(JxlEncoder* encoder) const { JxlEncoderDestroy(encoder); }
};
struct RunnerDeleter {
	void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};
using RunnerPointer = std::unique_ptr<void, RunnerDeleter>;

RunnerPointer
MakeRunner()
{
	return RunnerPointer(
		JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
}

// The colour space the pixels come in, when libjxl could not hand them
// over as sRGB itself (pictures stored without its XYB encoding).
std::shared_ptr<const ColorTransform>
ColorTransformFor(JxlDecoder* d, ColorTransform::Layout layout)
{
	size_t size = 0;
	if (JxlDecoderGetICCProfileSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size)
			!= JXL_DEC_SUCCESS
		|| size == 0)
		return nullptr;
	std::vector<uint8> profile(size);
	if (JxlDecoderGetColorAsICCProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, profile.data(),
			size)
		!= JXL_DEC_SUCCESS)
		return nullptr;
	return ColorTransform::ForProfile(profile.data(), size, layout);
}

// 16-bit samples (grey, grey and alpha, RGB or RGBA) through their
// transform, which makes them 8-bit grey or B, G, R, A.
status_t
EmitWidePixels(const uint16* pixels, uint32 width, uint32 height, uint32 channels,
	const ColorTransform& transform, BitmapWriter& out, bool truncated = false)
{
	const ColorTransform::Layout target = transform.Target();
	color_space space = target == ColorTransform::kGray8 ? B_GRAY8
		: target == ColorTransform::kBGRA8               ? B_RGBA32
														 : B_RGB32;
	status_t status = out.Begin(width, height, space);
	if (status != B_OK)
		return status;
	status = transform.ConvertInto(pixels, size_t(width) * channels * 2, 0, int32(height), out);
	if (status != B_OK)
		return status;
	return truncated ? out.FinishTruncated() : out.Finish();
}

// Hands the decoded pixels on as B, G, R, A or grey.
status_t
EmitPixels(const uint8* pixels, uint32 width, uint32 height, uint32 channels,
	std::shared_ptr<const ColorTransform> transform, BitmapWriter& out, bool truncated = false)
{
	// Channels are 1, 3 or 4 here, as Decode asks for grey with alpha as four channels on 8 bits.
	color_space space = channels == 1 ? B_GRAY8 : channels == 4 ? B_RGBA32 : B_RGB32;
	status_t status = out.Begin(width, height, space);
	if (status != B_OK)
		return status;
	// Set after Begin and before the first row. The transform works on the rows below, after their
	// reordering, which is why its layouts are B, G, R ones while libjxl delivers R, G, B.
	status = out.SetColorTransform(std::move(transform));
	if (status != B_OK)
		return status;
	const size_t inStride = size_t(width) * channels;
	for (uint32 y = 0; y < height; y++) {
		const uint8* in = pixels + y * inStride;
		uint8* o = out.Row(int32(y));
		if (channels == 1) {
			memcpy(o, in, width);
		} else {
			for (uint32 x = 0; x < width; x++, in += channels, o += 4) {
				o[0] = in[2];
				o[1] = in[1];
				o[2] = in[0];
				o[3] = channels == 4 ? in[3] : 255;
			}
		}
		status = out.RowDone(int32(y));
		if (status != B_OK)
			return status;
	}
	return truncated ? out.FinishTruncated() : out.Finish();
}

} // namespace

// A header too short to decide counts as no match, the same as a wrong one.
bool
JxlCodec::Identify(const uint8* header, size_t length)
{
	JxlSignature signature = JxlSignatureCheck(header, length);
	return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

status_t
JxlCodec::Decode(const uint8* data, size_t length, BitmapWriter& out)
{
	std::unique_ptr<JxlDecoder, DecoderDeleter> decoder(JxlDecoderCreate(nullptr));
	RunnerPointer runner = MakeRunner();
	if (!decoder || !runner)
		return B_NO_MEMORY;
	JxlDecoder* d = decoder.get();
	// Only these three events stop the loop besides the buffer request, the end and errors.
	// Orientation is applied by libjxl, so the pixels come upright, and premultiplied colours are
	// divided by their alpha, as the bitmap rows carry plain ones.
	if (JxlDecoderSubscribeEvents(d, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS
		|| JxlDecoderSetParallelRunner(d, JxlThreadParallelRunner, runner.get())
			!= JXL_DEC_SUCCESS
		|| JxlDecoderSetKeepOrientation(d, JXL_FALSE) != JXL_DEC_SUCCESS
		|| JxlDecoderSetUnpremultiplyAlpha(d, JXL_TRUE) != JXL_DEC_SUCCESS
		|| JxlDecoderSetInput(d, data, length) != JXL_DEC_SUCCESS)
		return B_ERROR;
	// All the data is handed over at once, so a later request for more input can only mean that
	// the file ends early.
	JxlDecoderCloseInput(d);

	uint32 width = 0;
	uint32 height = 0;
	// Filled in by the first two events and then used unchanged for the buffer size, the buffer
	// and the output. Native byte order lets 16-bit samples be read directly as uint16.
	JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
	std::unique_ptr<uint8, decltype(&free)> pixels(nullptr, free);
	std::shared_ptr<const ColorTransform> transform;
	bool deep = false;
	bool gray = false;
	bool alpha = false;
	for (;;) {
		JxlDecoderStatus event = JxlDecoderProcessInput(d);
		switch (event) {
			case JXL_DEC_BASIC_INFO: {
				JxlBasicInfo info;
				if (JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS)
					return B_ILLEGAL_DATA;
				width = info.xsize;
				height = info.ysize;
				// The sizes are those before the orientation is applied.
				if (info.orientation >= JXL_ORIENT_TRANSPOSE)
					std::swap(width, height);
				status_t status = translator_check_size(width, height, 4);
				if (status != B_OK)
					return status;
				gray = info.num_color_channels == 1;
				alpha = info.alpha_bits > 0;
				// Grey with alpha is asked for as four channels, since the 8-bit output has no
				// grey layout with alpha.
				format.num_channels = alpha ? 4 : gray ? 1 : 3;
				deep = info.bits_per_sample > 8;
				break;
			}
			case JXL_DEC_COLOR_ENCODING: {
				// Pictures in libjxl's own XYB come out as sRGB when asked;
				// the others keep their space (the profile of the data then
				// says which) and are converted here.
				JxlColorEncoding srgb;
				JxlColorEncodingSetToSRGB(&srgb, format.num_channels == 1 ? JXL_TRUE : JXL_FALSE);
				// The result is ignored on purpose: if the request has no effect, the profile read
				// next still describes the pixels.
				JxlDecoderSetPreferredColorProfile(d, &srgb);
				// More than 8 bits in a space of their own are converted
				// from 16, when the picture can be held so.
				if (deep && translator_check_size(width, height, 8) == B_OK) {
					// Eight bytes per pixel is the largest case, four channels of two bytes. A
					// picture too big for that falls back to 8 bits instead of failing.
					transform = ColorTransformFor(d, gray
							? (alpha ? ColorTransform::kGrayAlpha16 : ColorTransform::kGray16)
							: (alpha ? ColorTransform::kRGBA16 : ColorTransform::kRGB16));
					// The format switches to 16 bits only together with a transform, because the
					// emit step for wide pixels dereferences it without a test. Here grey with
					// alpha really has two channels.
					if (transform != nullptr) {
						format.data_type = JXL_TYPE_UINT16;
						format.num_channels = (gray ? 1 : 3) + (alpha ? 1 : 0);
						break;
					}
				}
				transform = ColorTransformFor(d, format.num_channels == 1 ? ColorTransform::kGray8
						: format.num_channels == 4 ? ColorTransform::kBGRA8
												   : ColorTransform::kBGRX8);
				break;
			}
			case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
				size_t size = 0;
				const size_t sampleBytes = format.data_type == JXL_TYPE_UINT16 ? 2 : 1;
				// The emit functions assume rows without padding, so the size must match exactly:
				// 100 by 50 pixels of 16-bit RGBA are 100 * 50 * 4 * 2 = 40000 bytes.
				if (JxlDecoderImageOutBufferSize(d, &format, &size) != JXL_DEC_SUCCESS
					|| size != size_t(width) * height * format.num_channels * sampleBytes)
					return B_ILLEGAL_DATA;
				// Zeroed, so that areas a truncated file never reaches do not show stray memory.
				// It must come from the C allocator, as the pointer releases it with free.
				pixels.reset(static_cast<uint8*>(calloc(size, 1)));
				if (!pixels)
					return B_NO_MEMORY;
				if (JxlDecoderSetImageOutBuffer(d, &format, pixels.get(), size)
					!= JXL_DEC_SUCCESS)
					return B_ERROR;
				break;
			}
			// Returns at the first complete frame, so later frames of an animation are not
			// decoded.
			case JXL_DEC_FULL_IMAGE:
				if (format.data_type == JXL_TYPE_UINT16)
					return EmitWidePixels(reinterpret_cast<const uint16*>(pixels.get()), width,
						height, format.num_channels, *transform, out);
				return EmitPixels(pixels.get(), width, height, format.num_channels, transform, out);
			case JXL_DEC_NEED_MORE_INPUT:
				// The input is closed, so the file is truncated: show what
				// arrived if the decoder can render any of it.
				if (pixels && JxlDecoderFlushImage(d) == JXL_DEC_SUCCESS) {
					if (format.data_type == JXL_TYPE_UINT16)
						return EmitWidePixels(reinterpret_cast<const uint16*>(pixels.get()), width,
							height, format.num_channels, *transform, out, true);
					return EmitPixels(pixels.get(), width, height, format.num_channels, transform,
						out, true);
				}
				return B_ILLEGAL_DATA;
			// Success here means the data ended without a full image, since a complete one has
			// already returned above.
			case JXL_DEC_SUCCESS:
			case JXL_DEC_ERROR:
			default:
				return B_ILLEGAL_DATA;
		}
	}
}

status_t
JxlCodec::Encode(BitmapReader& in, int effort, float distance, bool lossless,
	BPositionIO* destination)
{
	const uint32 width = uint32(in.Width());
	const uint32 height = uint32(in.Height());
	std::unique_ptr<JxlEncoder, EncoderDeleter> encoder(JxlEncoderCreate(nullptr));
	RunnerPointer runner = MakeRunner();
	if (!encoder || !runner)
		return B_NO_MEMORY;
	JxlEncoder* e = encoder.get();
	if (JxlEncoderSetParallelRunner(e, JxlThreadParallelRunner, runner.get())
		!= JXL_ENC_SUCCESS)
		return B_ERROR;

	// Colour is written as three channels for grey bitmaps too, because the rows are read as B, G,
	// R, A. Alpha counts as an extra channel in libjxl, so both its depth and the extra channel
	// count must be set.
	const bool alpha = in.HasAlpha();
	JxlBasicInfo info;
	JxlEncoderInitBasicInfo(&info);
	info.xsize = width;
	info.ysize = height;
	info.bits_per_sample = 8;
	info.exponent_bits_per_sample = 0;
	info.num_color_channels = 3;
	info.alpha_bits = alpha ? 8 : 0;
	info.num_extra_channels = alpha ? 1 : 0;
	// Lossless needs the samples kept as they are, not moved to XYB.
	info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
	if (JxlEncoderSetBasicInfo(e, &info) != JXL_ENC_SUCCESS)
		return B_BAD_VALUE;
	JxlColorEncoding color;
	// Has to follow the basic information, which libjxl requires first.
	JxlColorEncodingSetToSRGB(&color, JXL_FALSE);
	if (JxlEncoderSetColorEncoding(e, &color) != JXL_ENC_SUCCESS)
		return B_ERROR;

	// Belongs to the encoder and is freed with it.
	JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(e, nullptr);
	if (settings == nullptr)
		return B_NO_MEMORY;
	// Values out of range are moved to the nearest limit, not refused: an effort of 12 becomes 9,
	// and a distance of 20 below becomes 15. The distance is not used for lossless files.
	effort = effort < 1 ? 1 : effort > 9 ? 9 : effort;
	if (JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, effort)
		!= JXL_ENC_SUCCESS)
		return B_BAD_VALUE;
	if (lossless) {
		if (JxlEncoderSetFrameLossless(settings, JXL_TRUE) != JXL_ENC_SUCCESS)
			return B_BAD_VALUE;
	} else {
		distance = distance < 0 ? 0 : distance > 15 ? 15 : distance;
		if (JxlEncoderSetFrameDistance(settings, distance) != JXL_ENC_SUCCESS)
			return B_BAD_VALUE;
	}

	const uint32 channels = alpha ? 4 : 3;
	std::vector<uint8> samples;
	// The vector reports a lack of memory by throwing, which is turned into a status here like the
	// other failures.
	try {
		samples.resize(size_t(width) * height * channels);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	uint8* out = samples.data();
	for (uint32 y = 0; y < height; y++) {
		const uint8* bgra = in.RowBGRA(int32(y));
		for (uint32 x = 0; x < width; x++, bgra += 4) {
			*out++ = bgra[2];
			*out++ = bgra[1];
			*out++ = bgra[0];
			if (alpha)
				*out++ = bgra[3];
		}
	}
	JxlPixelFormat format{channels, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
	if (JxlEncoderAddImageFrame(settings, &format, samples.data(), samples.size())
		!= JXL_ENC_SUCCESS)
		return B_ERROR;
	// Tells libjxl that no more frames follow; without it the encoder could not finish the file.
	JxlEncoderCloseInput(e);

	uint8 chunk[65536];
	for (;;) {
		// The encoder moves next forward and lowers available, so both are set again for each
		// round. What it produced is written before the result is looked at, because the last
		// round can report success and still hold bytes. A short write counts as an error.
		uint8* next = chunk;
		size_t available = sizeof(chunk);
		JxlEncoderStatus result = JxlEncoderProcessOutput(e, &next, &available);
		size_t produced = size_t(next - chunk);
		if (produced > 0 && destination->Write(chunk, produced) != ssize_t(produced))
			return B_IO_ERROR;
		if (result == JXL_ENC_SUCCESS)
			return B_OK;
		if (result != JXL_ENC_NEED_MORE_OUTPUT)
			return B_ERROR;
	}
}
