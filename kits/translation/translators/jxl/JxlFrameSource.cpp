/*
 * Plays an animated JPEG XL one frame at a time. Open turns stills away, first by a cheap look at
 * the file's start, then by the complete header, and keeps the file's bytes in memory. _Start
 * builds a decoder over those bytes and takes it past the basic info; NextFrame then drives it
 * from event to event until a whole frame is on the canvas, which every frame reuses. Rewind is
 * _Start run again on the same bytes.
 */
#include "JxlFrameSource.h"
#include "JxlPoolRunner.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <jxl/decode.h>
#include <jxl/encode.h>

#include <Bitmap.h>
#include <ColorTransform.h>
#include <DataIO.h>
#include <StreamBytes.h>
#include <TranslatorFormats.h>

namespace {

// Four 8-bit channels in RGBA order with no row padding. NextFrame relies on this for its size
// check of width * height * 4 and for swapping red and blue.
const JxlPixelFormat kFormat{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};

// The colour space the frames come in, when libjxl cannot hand them over
// as sRGB itself (animations stored without its XYB encoding).
std::shared_ptr<const ColorTransform> transform_for(JxlDecoder* d)
{
	size_t size = 0;
	// Null from here means no conversion: the frames are then shown with the values libjxl gives.
	if (JxlDecoderGetICCProfileSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
	        JXL_DEC_SUCCESS ||
	    size == 0)
		return nullptr;
	std::vector<uint8> profile(size);
	if (JxlDecoderGetColorAsICCProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, profile.data(),
	                                   size) != JXL_DEC_SUCCESS)
		return nullptr;
	// Built for BGRA because NextFrame applies it on the canvas, after the channels are swapped.
	return ColorTransform::ForProfile(profile.data(), size, ColorTransform::kBGRA8);
}

// Whether the file's start shows a still picture: no threads and no
// more than its first bytes, since every still JPEG XL a decoder process
// shows is asked. False when it is animated or its start does not say.
bool starts_still(BPositionIO* source)
{
	std::vector<uint8> start(64 * 1024);
	ssize_t got = source->ReadAt(0, start.data(), start.size());
	if (got <= 0)
		return false;
	JxlDecoder* d = JxlDecoderCreate(nullptr);
	if (d == nullptr)
		return false;
	bool still = false;
	if (JxlDecoderSubscribeEvents(d, JXL_DEC_BASIC_INFO) == JXL_DEC_SUCCESS &&
	    JxlDecoderSetInput(d, start.data(), size_t(got)) == JXL_DEC_SUCCESS) {
		// Only a buffer that was not filled is taken as the whole input. When 64 KiB are not
		// enough to reach the basic info, the decoder asks for more and the answer stays false.
		if (size_t(got) < start.size())
			JxlDecoderCloseInput(d);
		JxlBasicInfo info;
		still = JxlDecoderProcessInput(d) == JXL_DEC_BASIC_INFO &&
		        JxlDecoderGetBasicInfo(d, &info) == JXL_DEC_SUCCESS && !info.have_animation;
	}
	JxlDecoderDestroy(d);
	return still;
}

} // namespace

JxlFrameSource::~JxlFrameSource()
{
	if (fDecoder != nullptr)
		JxlDecoderDestroy(fDecoder);
}

status_t JxlFrameSource::_Start()
{
	// Rewind comes through here too, so the decoder of the previous run is released first.
	if (fDecoder != nullptr)
		JxlDecoderDestroy(fDecoder);
	fDecoder = JxlDecoderCreate(nullptr);
	if (fDecoder == nullptr)
		return B_NO_MEMORY;
	JxlDecoder* d = fDecoder;
	if (JxlDecoderSubscribeEvents(d, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
	                                                JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE) !=
	        JXL_DEC_SUCCESS ||
	    JxlDecoderSetParallelRunner(d, JxlPoolRunner, nullptr) != JXL_DEC_SUCCESS ||
	    JxlDecoderSetKeepOrientation(d, JXL_FALSE) != JXL_DEC_SUCCESS ||
	    JxlDecoderSetUnpremultiplyAlpha(d, JXL_TRUE) != JXL_DEC_SUCCESS ||
	    JxlDecoderSetInput(d, fData.data(), fData.size()) != JXL_DEC_SUCCESS)
		return B_ERROR;
	// All the bytes are in, so a truncated file fails instead of waiting for more. The decoder
	// reads from fData without copying it, so the vector must not change while the decoder is in
	// use.
	JxlDecoderCloseInput(d);
	if (JxlDecoderProcessInput(d) != JXL_DEC_BASIC_INFO)
		return B_ILLEGAL_DATA;
	JxlBasicInfo info;
	if (JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS)
		return B_ILLEGAL_DATA;
	// A 400 by 300 picture with a transposing orientation is handed over as 300 by 400; the canvas
	// and the buffer size check need the turned size.
	uint32 width = info.xsize;
	uint32 height = info.ysize;
	// The sizes are those before the orientation is applied.
	if (info.orientation >= JXL_ORIENT_TRANSPOSE)
		std::swap(width, height);
	if (status_t status = translator_check_size(width, height, 8); status != B_OK)
		return status;
	fWidth = width;
	fHeight = height;
	fAnimated = info.have_animation;
	if (fAnimated) {
		// The unsigned loop count is capped so that it cannot turn negative as an int32; 0 stays
		// 0.
		fPlayCount = int32(std::min<uint32>(info.animation.num_loops, INT32_MAX));
		fTicksNumerator = info.animation.tps_numerator;
		fTicksDenominator = info.animation.tps_denominator;
		// NextFrame divides by the numerator.
		if (fTicksNumerator == 0)
			return B_ILLEGAL_DATA;
	}
	return B_OK;
}

status_t JxlFrameSource::Open(BPositionIO* source, FrameSource** outFrames)
{
	*outFrames = nullptr;
	// Owned from the first step, so source is deleted on every return, refusals included.
	std::unique_ptr<BPositionIO> file(source);
	if (starts_still(file.get()))
		return B_NO_TRANSLATOR;
	std::unique_ptr<JxlFrameSource> frames(new (std::nothrow) JxlFrameSource);
	if (frames == nullptr)
		return B_NO_MEMORY;
	if (status_t status = StreamBytes::ReadAll(file.get(), frames->fData); status != B_OK)
		return status;
	if (status_t status = frames->_Start(); status != B_OK)
		return status;
	// The quick look may have been undecided about a still, so the full header settles it.
	if (!frames->fAnimated)
		return B_NO_TRANSLATOR;
	// BRect edges are inclusive, hence the minus 1.
	frames->fCanvas.reset(new (std::nothrow) BBitmap(
	    BRect(0, 0, float(frames->fWidth) - 1, float(frames->fHeight) - 1), B_RGBA32));
	if (frames->fCanvas == nullptr || frames->fCanvas->InitCheck() != B_OK)
		return B_NO_MEMORY;
	*outFrames = frames.release();
	return B_OK;
}

status_t JxlFrameSource::NextFrame(const BBitmap** outFrame, bigtime_t* outDelay)
{
	*outFrame = nullptr;
	*outDelay = 0;
	if (fDecoder == nullptr)
		return B_ERROR;
	bigtime_t delay = 0;
	for (;;) {
		switch (JxlDecoderProcessInput(fDecoder)) {
			case JXL_DEC_COLOR_ENCODING: {
				JxlColorEncoding srgb;
				JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
				// This is only a request, and its result is not checked: transform_for asks next
				// which profile the pixels will really have.
				JxlDecoderSetPreferredColorProfile(fDecoder, &srgb);
				fTransform = transform_for(fDecoder);
				break;
			}
			case JXL_DEC_FRAME: {
				JxlFrameHeader header;
				if (JxlDecoderGetFrameHeader(fDecoder, &header) != JXL_DEC_SUCCESS)
					return B_ILLEGAL_DATA;
				// Ticks to microseconds, multiplying before dividing to keep the precision: 3
				// ticks at 30/1 per second give 3 * 1000000 * 1 / 30 = 100000.
				delay = bigtime_t(header.duration) * 1000000 * fTicksDenominator / fTicksNumerator;
				break;
			}
			case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
				size_t size = 0;
				if (JxlDecoderImageOutBufferSize(fDecoder, &kFormat, &size) != JXL_DEC_SUCCESS ||
				    size != size_t(fWidth) * fHeight * 4)
					return B_ILLEGAL_DATA;
				// libjxl writes into this buffer until the full image event, so it must not be
				// resized in between.
				fPixels.resize(size);
				if (JxlDecoderSetImageOutBuffer(fDecoder, &kFormat, fPixels.data(), size) !=
				    JXL_DEC_SUCCESS)
					return B_ERROR;
				break;
			}
			case JXL_DEC_FULL_IMAGE: {
				uint8* bits = static_cast<uint8*>(fCanvas->WritableBits());
				for (uint32 y = 0; y < fHeight; y++) {
					const uint8* in = fPixels.data() + size_t(y) * fWidth * 4;
					// Canvas rows may be padded, so they are stepped by BytesPerRow while the
					// decoded rows are packed.
					uint8* out = bits + size_t(y) * fCanvas->BytesPerRow();
					for (uint32 x = 0; x < fWidth; x++, in += 4, out += 4) {
						out[0] = in[2];
						out[1] = in[1];
						out[2] = in[0];
						out[3] = in[3];
					}
				}
				if (fTransform != nullptr)
					fTransform->ConvertRows(bits, size_t(fCanvas->BytesPerRow()), bits,
					                        size_t(fCanvas->BytesPerRow()), int32(fWidth),
					                        int32(fHeight));
				*outFrame = fCanvas.get();
				*outDelay = delay;
				// The caller gets the canvas itself, which the next frame overwrites.
				return B_OK;
			}
			case JXL_DEC_SUCCESS:
				// The normal end of the animation, as opposed to the data error below.
				return B_ENTRY_NOT_FOUND;
			default:
				return B_ILLEGAL_DATA;
		}
	}
}

status_t JxlFrameSource::Rewind()
{
	return _Start();
}
