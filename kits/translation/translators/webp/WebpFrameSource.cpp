#include "WebpFrameSource.h"

#include <cstring>
#include <new>

#include <webp/decode.h>
#include <webp/demux.h>

#include <Bitmap.h>
#include <ColorTransform.h>
#include <DataIO.h>
#include <StreamBytes.h>
#include <TranslatorFormats.h>

namespace {

// The container's ICCP chunk, when it has one: the decoder's canvas is in
// that profile's space.
std::shared_ptr<const ColorTransform> transform_for(const std::vector<uint8>& data)
{
	WebPData input{data.data(), data.size()};
	WebPDemuxer* demux = WebPDemux(&input);
	if (demux == nullptr)
		return nullptr;
	std::shared_ptr<const ColorTransform> transform;
	WebPChunkIterator chunk;
	if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) != 0 &&
	    WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
		transform = ColorTransform::ForProfile(chunk.chunk.bytes, chunk.chunk.size,
		                                       ColorTransform::kBGRA8);
		WebPDemuxReleaseChunkIterator(&chunk);
	}
	WebPDemuxDelete(demux);
	return transform;
}

} // namespace

WebpFrameSource::~WebpFrameSource()
{
	if (fDecoder != nullptr)
		WebPAnimDecoderDelete(fDecoder);
}

status_t WebpFrameSource::Open(BPositionIO* source, FrameSource** outFrames)
{
	*outFrames = nullptr;
	std::unique_ptr<BPositionIO> file(source);
	// A still picture is told by its header, before the file is read and
	// the decoder's canvases are made: every still WebP a decoder process
	// shows is asked.
	uint8 header[64];
	ssize_t got = file->ReadAt(0, header, sizeof(header));
	WebPBitstreamFeatures features;
	if (got > 0 && WebPGetFeatures(header, size_t(got), &features) == VP8_STATUS_OK &&
	    !features.has_animation)
		return B_NO_TRANSLATOR;
	std::unique_ptr<WebpFrameSource> frames(new (std::nothrow) WebpFrameSource);
	if (frames == nullptr)
		return B_NO_MEMORY;
	if (status_t status = StreamBytes::ReadAll(file.get(), frames->fData); status != B_OK)
		return status;
	int width = 0;
	int height = 0;
	if (!WebPGetInfo(frames->fData.data(), frames->fData.size(), &width, &height))
		return B_ILLEGAL_DATA;
	// The decoder holds two canvases of its own.
	if (status_t status = translator_check_size(width, height, 12); status != B_OK)
		return status;

	WebPData data{frames->fData.data(), frames->fData.size()};
	WebPAnimDecoderOptions options;
	if (!WebPAnimDecoderOptionsInit(&options))
		return B_ERROR;
	// B, G, R, A in memory with straight alpha: B_RGBA32.
	options.color_mode = MODE_BGRA;
	options.use_threads = 0;
	frames->fDecoder = WebPAnimDecoderNew(&data, &options);
	if (frames->fDecoder == nullptr)
		return B_ILLEGAL_DATA;
	WebPAnimInfo info;
	if (!WebPAnimDecoderGetInfo(frames->fDecoder, &info))
		return B_ILLEGAL_DATA;
	if (info.frame_count < 2)
		return B_NO_TRANSLATOR;
	if (int(info.canvas_width) != width || int(info.canvas_height) != height)
		return B_ILLEGAL_DATA;
	frames->fPlayCount = int32(info.loop_count);
	frames->fTransform = transform_for(frames->fData);
	frames->fCanvas.reset(new (std::nothrow)
	                          BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGBA32));
	if (frames->fCanvas == nullptr || frames->fCanvas->InitCheck() != B_OK)
		return B_NO_MEMORY;
	*outFrames = frames.release();
	return B_OK;
}

status_t WebpFrameSource::NextFrame(const BBitmap** outFrame, bigtime_t* outDelay)
{
	*outFrame = nullptr;
	*outDelay = 0;
	if (!WebPAnimDecoderHasMoreFrames(fDecoder))
		return B_ENTRY_NOT_FOUND;
	uint8_t* pixels = nullptr;
	int timestamp = 0;
	if (!WebPAnimDecoderGetNext(fDecoder, &pixels, &timestamp) || pixels == nullptr)
		return B_ILLEGAL_DATA;
	const int32 width = fCanvas->Bounds().IntegerWidth() + 1;
	const int32 height = fCanvas->Bounds().IntegerHeight() + 1;
	uint8* out = static_cast<uint8*>(fCanvas->WritableBits());
	for (int32 y = 0; y < height; y++) {
		memcpy(out + size_t(y) * fCanvas->BytesPerRow(), pixels + size_t(y) * width * 4,
		       size_t(width) * 4);
	}
	// The decoder composes the next frame on its own canvas, so the copy
	// is converted whole each time.
	if (fTransform != nullptr)
		fTransform->ConvertRows(out, size_t(fCanvas->BytesPerRow()), out,
		                        size_t(fCanvas->BytesPerRow()), width, height);
	// The decoder gives each frame's end time in milliseconds.
	*outDelay = bigtime_t(timestamp - fLastTimestamp) * 1000;
	fLastTimestamp = timestamp;
	*outFrame = fCanvas.get();
	return B_OK;
}

status_t WebpFrameSource::Rewind()
{
	WebPAnimDecoderReset(fDecoder);
	fLastTimestamp = 0;
	return B_OK;
}
