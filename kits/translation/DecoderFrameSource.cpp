#include "DecoderFrameSource.h"

#include <new>

#include <Bitmap.h>

#include "DecoderPool.h"
#include "DecoderProcess.h"
#include "PixelBuffer.h"

DecoderFrameSource::DecoderFrameSource(std::unique_ptr<DecoderProcess> process)
    : fProcess(std::move(process))
{
}

DecoderFrameSource::~DecoderFrameSource()
{
	// The bitmap goes first: it reads the decoder's canvas.
	fFrame.reset();
	DecoderPool::Default().Retire(std::move(fProcess));
}

status_t DecoderFrameSource::NextFrame(const BBitmap** outFrame, bigtime_t* outDelay)
{
	*outFrame = nullptr;
	*outDelay = 0;
	DecoderProcess::Frame frame;
	status_t status =
	    fProcess->NextFrame(&frame, DecoderProcess::Now() + DecoderPool::Default().Timeout());
	if (status != B_OK)
		return status;
	fPlayCount = frame.playCount;
	// A bitmap of its own for each frame (over the same canvas): its
	// generation tells whoever keeps a rendition that the pixels changed.
	fFrame.reset();
	fFrame.reset(new (std::nothrow) BBitmap(BRect(0, 0, frame.width - 1, frame.height - 1),
	                                        static_cast<color_space>(frame.colorSpace),
	                                        frame.bytesPerRow, frame.pixels));
	if (fFrame == nullptr || fFrame->InitCheck() != B_OK) {
		fFrame.reset();
		fProcess->Kill();
		return B_BAD_DATA;
	}
	*outFrame = fFrame.get();
	*outDelay = frame.delay;
	return B_OK;
}

status_t DecoderFrameSource::Rewind()
{
	return fProcess->Rewind(DecoderProcess::Now() + DecoderPool::Default().Timeout());
}
