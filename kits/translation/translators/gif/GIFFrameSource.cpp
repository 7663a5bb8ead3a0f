/*
 * Plays a GIF through giflib by painting its images one after another on a canvas kept between
 * calls. NextFrame opens the stream on its first call; on later calls it first undoes the last
 * frame as fDisposal asks, then reads records up to the next image and draws that. The order
 * matters, because fLeft, fTop, fWidth, fHeight and fSaved describe the last frame until the new
 * one overwrites them. Rewind merely closes the stream, so the following NextFrame starts again
 * from the beginning. IsAnimated runs a decoder of its own and touches no object state.
 */
#include "GIFFrameSource.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <gif_lib.h>

#include <Bitmap.h>
#include <DataIO.h>
#include <TranslatorFormats.h>

namespace {

int readFn(GifFileType* gif, GifByteType* buffer, int length)
{
	auto* reader = static_cast<GIFFrameSource::Reader*>(gif->UserData);
	int done = 0;
	// A Read may give less than was asked for, while giflib takes a short count as a failure, so
	// this goes on until the buffer is full or the source ends or fails.
	while (done < length) {
		ssize_t n = reader->source->Read(buffer + done, size_t(length - done));
		if (n <= 0) {
			reader->hitEnd = true;
			break;
		}
		done += int(n);
	}
	return done;
}

// Skips the rest of an extension's sub-blocks.
bool skipBlocks(GifFileType* gif, GifByteType* block)
{
	while (block != nullptr) {
		if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
			return false;
	}
	return true;
}

} // namespace

// fSource owns the stream and fReader keeps a plain pointer to it for readFn. giflib holds the
// address of fReader, so the object must not move while fGif is open.
GIFFrameSource::GIFFrameSource(BPositionIO* source) : fSource(source), fReader{source, false}
{
}

GIFFrameSource::~GIFFrameSource()
{
	_Close();
}

void GIFFrameSource::_Close()
{
	if (fGif != nullptr) {
		int error = 0;
		DGifCloseFile(fGif, &error);
		fGif = nullptr;
	}
}

status_t GIFFrameSource::_Open()
{
	_Close();
	fSource->Seek(0, SEEK_SET);
	fReader.hitEnd = false;
	int error = 0;
	fGif = DGifOpen(&fReader, readFn, &error);
	if (fGif == nullptr)
		return error == D_GIF_ERR_NOT_ENOUGH_MEM ? B_NO_MEMORY : B_ILLEGAL_DATA;
	int64 width = fGif->SWidth;
	int64 height = fGif->SHeight;
	if (status_t status = translator_check_size(width, height, 4); status != B_OK)
		return status;
	// A replay with the same screen size reuses the canvas, so the bitmap NextFrame gave out stays
	// valid across a Rewind.
	if (fCanvas == nullptr || fCanvas->Bounds().IntegerWidth() + 1 != width ||
	    fCanvas->Bounds().IntegerHeight() + 1 != height) {
		fCanvas.reset(new (std::nothrow)
		                  BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGBA32));
		if (fCanvas == nullptr || fCanvas->InitCheck() != B_OK) {
			fCanvas.reset();
			return B_NO_MEMORY;
		}
	}
	// Zero is transparent in B_RGBA32, so nothing of an earlier pass shows, and with the disposal
	// cleared the first frame has nothing to undo.
	memset(fCanvas->WritableBits(), 0, size_t(fCanvas->BitsLength()));
	fDisposal = DISPOSAL_UNSPECIFIED;
	return B_OK;
}

status_t GIFFrameSource::Rewind()
{
	_Close();
	return B_OK;
}

int32 GIFFrameSource::PlayCount() const
{
	return fPlayCount;
}

void GIFFrameSource::_DisposePrevious()
{
	uint8* bits = static_cast<uint8*>(fCanvas->WritableBits());
	int32 bpr = fCanvas->BytesPerRow();
	if (fDisposal == DISPOSE_BACKGROUND) {
		// Browsers clear to transparent, not to the background colour.
		for (int32 y = fTop; y < fTop + fHeight; y++)
			memset(bits + size_t(y) * bpr + size_t(fLeft) * 4, 0, size_t(fWidth) * 4);
	} else if (fDisposal == DISPOSE_PREVIOUS && !fSaved.empty()) {
		for (int32 y = 0; y < fHeight; y++) {
			memcpy(bits + size_t(fTop + y) * bpr + size_t(fLeft) * 4,
			       fSaved.data() + size_t(y) * fWidth * 4, size_t(fWidth) * 4);
		}
	}
	// Cleared so that the same area is not undone twice when reading the next frame fails.
	fDisposal = DISPOSAL_UNSPECIFIED;
}

status_t GIFFrameSource::NextFrame(const BBitmap** outFrame, bigtime_t* outDelay)
{
	*outFrame = nullptr;
	*outDelay = 0;
	if (fGif == nullptr) {
		if (status_t status = _Open(); status != B_OK) {
			_Close();
			return status;
		}
	} else {
		_DisposePrevious();
	}

	// Starts anew for each frame: one without a graphics control extension has no delay, no
	// transparent colour and no disposal.
	GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
	GifRecordType record;
	do {
		if (DGifGetRecordType(fGif, &record) == GIF_ERROR)
			return B_ILLEGAL_DATA;
		if (record == TERMINATE_RECORD_TYPE) {
			// A whole pass has been read, so later passes leave fPlayCount as it is.
			fPlayCountKnown = true;
			return B_ENTRY_NOT_FOUND;
		}
		// In a do loop this goes to the test at the bottom: an image record ends the search,
		// another kind is passed over.
		if (record != EXTENSION_RECORD_TYPE)
			continue;
		int code = 0;
		GifByteType* block = nullptr;
		if (DGifGetExtension(fGif, &code, &block) == GIF_ERROR)
			return B_ILLEGAL_DATA;
		if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
			DGifExtensionToGCB(block[0], block + 1, &control);
		if (code == APPLICATION_EXT_FUNC_CODE && block != nullptr && block[0] == 11 &&
		    (memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
		     memcmp(block + 1, "ANIMEXTS1.0", 11) == 0)) {
			if (DGifGetExtensionNext(fGif, &block) == GIF_ERROR)
				return B_ILLEGAL_DATA;
			if (block != nullptr && block[0] >= 3 && block[1] == 1 && !fPlayCountKnown) {
				// The count is of repeats after the first play; 0 repeats
				// for ever.
				int32 repeats = block[2] | (block[3] << 8);
				// Bytes 2, 0 are 2 repeats and so 3 plays; bytes 1, 1 are 257 repeats and 258
				// plays.
				fPlayCount = repeats == 0 ? 0 : repeats + 1;
			}
		}
		if (GIFProfile::Opens(code, block)) {
			if (!fProfile.ReadRest(fGif))
				return B_ILLEGAL_DATA;
			// ReadRest has gone past the last sub-block, so skipBlocks must find nothing left to
			// read.
			block = nullptr;
		}
		if (!skipBlocks(fGif, block))
			return B_ILLEGAL_DATA;
	} while (record != IMAGE_DESC_RECORD_TYPE);

	if (DGifGetImageDesc(fGif) == GIF_ERROR)
		return B_ILLEGAL_DATA;
	const GifImageDesc& frame = fGif->Image;
	const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : fGif->SColorMap;
	if (frame.Width <= 0 || frame.Height <= 0 || map == nullptr || map->ColorCount <= 0 ||
	    map->Colors == nullptr)
		return B_ILLEGAL_DATA;
	if (status_t status = translator_check_size(frame.Width, frame.Height, 1); status != B_OK)
		return status;

	const int32 screenWidth = fCanvas->Bounds().IntegerWidth() + 1;
	const int32 screenHeight = fCanvas->Bounds().IntegerHeight() + 1;
	// The frame's part that lies on the screen; the rest is read and lost.
	fLeft = std::min<int32>(frame.Left, screenWidth);
	fTop = std::min<int32>(frame.Top, screenHeight);
	// On a screen 100 wide, a frame at 90 with width 30 gets fWidth 10; one at 120 gets fLeft 100
	// and fWidth 0, so none of it is drawn.
	fWidth = std::min<int32>(frame.Width, screenWidth - fLeft);
	fHeight = std::min<int32>(frame.Height, screenHeight - fTop);
	fDisposal = control.DisposalMode;

	uint8* bits = static_cast<uint8*>(fCanvas->WritableBits());
	const int32 bpr = fCanvas->BytesPerRow();
	fSaved.clear();
	// A frame wholly off the screen has nothing to save or restore.
	if (fDisposal == DISPOSE_PREVIOUS && fWidth > 0 && fHeight > 0) {
		// Copied after the last frame's disposal and before this frame's pixels, so it holds what
		// _DisposePrevious must put back.
		fSaved.resize(size_t(fWidth) * fHeight * 4);
		for (int32 y = 0; y < fHeight; y++) {
			memcpy(fSaved.data() + size_t(y) * fWidth * 4,
			       bits + size_t(fTop + y) * bpr + size_t(fLeft) * 4, size_t(fWidth) * 4);
		}
	}

	uint8 palette[256][4];
	for (int i = 0; i < 256; i++) {
		bool known = i < map->ColorCount;
		palette[i][0] = known ? map->Colors[i].Blue : 0;
		palette[i][1] = known ? map->Colors[i].Green : 0;
		palette[i][2] = known ? map->Colors[i].Red : 0;
		palette[i][3] = 255;
	}
	fProfile.ConvertPalette(palette);
	const int transparent = control.TransparentColor;

	std::unique_ptr<GifPixelType[]> line(new (std::nothrow) GifPixelType[frame.Width]);
	if (line == nullptr)
		return B_NO_MEMORY;
	static const int kPassStart[4] = {0, 4, 2, 1};
	static const int kPassStep[4] = {8, 8, 4, 2};
	const int passes = frame.Interlace ? 4 : 1;
	for (int pass = 0; pass < passes; pass++) {
		int start = frame.Interlace ? kPassStart[pass] : 0;
		int step = frame.Interlace ? kPassStep[pass] : 1;
		for (int y = start; y < frame.Height; y += step) {
			if (DGifGetLine(fGif, line.get(), frame.Width) == GIF_ERROR)
				return B_ILLEGAL_DATA;
			// Goes on instead of stopping: giflib needs the frame's last row read before the next
			// record, and a later interlace pass returns to rows higher up.
			if (y >= fHeight)
				continue;
			uint8* out = bits + size_t(fTop + y) * bpr + size_t(fLeft) * 4;
			for (int32 x = 0; x < fWidth; x++) {
				// Skipped pixels let the earlier frames show through. Without a transparent colour
				// the value is -1, which no index equals.
				if (line[x] != transparent)
					memcpy(out + size_t(x) * 4, palette[line[x]], 4);
			}
		}
	}
	*outFrame = fCanvas.get();
	// GIF counts in hundredths of a second.
	*outDelay = bigtime_t(control.DelayTime) * 10000;
	return B_OK;
}

// Walks the records without decompressing pixels. An image counts once its descriptor is read, so
// damage in the second image's data still gives true.
bool GIFFrameSource::IsAnimated(BPositionIO* source)
{
	Reader reader{source, false};
	source->Seek(0, SEEK_SET);
	int error = 0;
	GifFileType* gif = DGifOpen(&reader, readFn, &error);
	int images = 0;
	while (gif != nullptr && images < 2) {
		GifRecordType record;
		if (DGifGetRecordType(gif, &record) == GIF_ERROR || record == TERMINATE_RECORD_TYPE)
			break;
		if (record == EXTENSION_RECORD_TYPE) {
			int code = 0;
			GifByteType* block = nullptr;
			if (DGifGetExtension(gif, &code, &block) == GIF_ERROR || !skipBlocks(gif, block))
				break;
		} else if (record == IMAGE_DESC_RECORD_TYPE) {
			if (DGifGetImageDesc(gif) == GIF_ERROR)
				break;
			images++;
			// The image data is skipped code block by code block.
			int codeSize = 0;
			GifByteType* block = nullptr;
			if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
				break;
			bool broken = false;
			while (block != nullptr) {
				if (DGifGetCodeNext(gif, &block) == GIF_ERROR) {
					broken = true;
					break;
				}
			}
			if (broken)
				break;
		}
	}
	if (gif != nullptr)
		DGifCloseFile(gif, &error);
	source->Seek(0, SEEK_SET);
	return images >= 2;
}
