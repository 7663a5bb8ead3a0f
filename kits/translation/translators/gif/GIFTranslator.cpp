/*
 * Recognises GIF data and turns its first image into a bitmap the size of the logical screen, or
 * hands an animated file to GIFFrameSource. Decode reads records up to the first image, gathering
 * the transparent index and the colour profile on the way, since both must be known before the
 * palette is built. It then settles the screen size and colour space, and copies palette entries
 * row by row into a BitmapWriter. Frames after the first are left unread there.
 */
#include "GIFTranslator.h"

#include <cstring>
#include <memory>
#include <new>

#include <gif_lib.h>

#include <BitmapWriter.h>
#include <DataIO.h>

#include "GIFFrameSource.h"
#include "GIFProfile.h"

namespace {

struct Reader {
	BPositionIO* source;
	bool hitEnd;
};

int readFn(GifFileType* gif, GifByteType* buffer, int length)
{
	auto* reader = static_cast<Reader*>(gif->UserData);
	int done = 0;
	while (done < length) {
		ssize_t n = reader->source->Read(buffer + done, size_t(length - done));
		if (n <= 0) {
			// Decode looks at this flag to tell a file that ended early from one with damaged
			// data.
			reader->hitEnd = true;
			break;
		}
		done += int(n);
	}
	return done;
}

// Lets unique_ptr close the decoder on each of Decode's many early returns.
struct GifCloser {
	void operator()(GifFileType* gif) const
	{
		int error = 0;
		DGifCloseFile(gif, &error);
	}
};

} // namespace

GIFTranslator::GIFTranslator()
	: ImageTranslator("GIF images", "GIF images, still and animated, read by giflib", 100,
		  {{B_GIF_FORMAT, 0, 0.6f, 0.6f, "image/gif", "GIF image"}}, false)
{
	DeclareSignatures({{0, 6, "GIF87a", nullptr}, {0, 6, "GIF89a", nullptr}});
}

status_t GIFTranslator::IdentifyImage(BPositionIO* source, translator_info* outInfo)
{
	uint8 magic[6];
	if (source->Read(magic, 6) != 6)
		return B_NO_TRANSLATOR;
	if (memcmp(magic, "GIF87a", 6) != 0 && memcmp(magic, "GIF89a", 6) != 0)
		return B_NO_TRANSLATOR;
	FillInfo(outInfo);
	return B_OK;
}

status_t GIFTranslator::Decode(BPositionIO* source, BPositionIO* destination)
{
	// Declared before gif so that it outlives the decoder, which holds its address.
	Reader reader{source, false};
	int error = 0;
	std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, readFn, &error));
	if (gif == nullptr)
		return error == D_GIF_ERR_NOT_ENOUGH_MEM ? B_NO_MEMORY : B_ILLEGAL_DATA;

	// The graphics control block before the first image says which index
	// is transparent, and an application extension may give its profile.
	int transparent = -1;
	GIFProfile profile;
	GifRecordType record;
	do {
		if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
			return B_ILLEGAL_DATA;
		if (record == EXTENSION_RECORD_TYPE) {
			int code = 0;
			GifByteType* block = nullptr;
			if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
				return B_ILLEGAL_DATA;
			if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
				GraphicsControlBlock control;
				if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
					transparent = control.TransparentColor;
			}
			if (GIFProfile::Opens(code, block)) {
				if (!profile.ReadRest(gif.get()))
					return B_ILLEGAL_DATA;
				// ReadRest has used up the extension's sub-blocks, so the loop below must not ask
				// giflib for more.
				block = nullptr;
			}
			while (block != nullptr) {
				if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
					return B_ILLEGAL_DATA;
			}
		} else if (record == TERMINATE_RECORD_TYPE) {
			return B_ILLEGAL_DATA; // no image at all
		}
	} while (record != IMAGE_DESC_RECORD_TYPE);

	if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
		return B_ILLEGAL_DATA;
	const GifImageDesc& frame = gif->Image;
	if (frame.Width <= 0 || frame.Height <= 0)
		return B_ILLEGAL_DATA;
	const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
	if (map == nullptr || map->ColorCount <= 0 || map->Colors == nullptr)
		return B_ILLEGAL_DATA;

	// The logical screen is the canvas; a file that gives none (or one
	// smaller than its frame) gets the frame's extent.
	int64 screenWidth = gif->SWidth;
	int64 screenHeight = gif->SHeight;
	if (screenWidth <= 0 || screenHeight <= 0) {
		// A frame at 5 with width 20 gives a screen 25 wide, so its offset is kept as an uncovered
		// margin.
		screenWidth = int64(frame.Left) + frame.Width;
		screenHeight = int64(frame.Top) + frame.Height;
	}
	if (status_t status = translator_check_size(screenWidth, screenHeight, 4); status != B_OK)
		return status;
	// Checked apart from the screen, because the line buffer takes the frame's width even where
	// the frame reaches past the screen.
	if (status_t status = translator_check_size(frame.Width, frame.Height, 1); status != B_OK)
		return status;

	// On a 100 by 80 screen, a 100 by 80 frame at 0, 0 covers it; the same frame at 1, 0 leaves
	// the first column bare and so needs alpha.
	bool covers = frame.Left == 0 && frame.Top == 0 && frame.Width >= screenWidth
		&& frame.Height >= screenHeight;
	// A transparent index past the colour map does not count: such entries are painted opaque
	// black below.
	bool hasAlpha = !covers || (transparent >= 0 && transparent < map->ColorCount);
	color_space space = hasAlpha ? B_RGBA32 : B_RGB32;

	BitmapWriter writer(destination);
	if (status_t status = writer.Begin(screenWidth, screenHeight, space, 1, true);
		status != B_OK)
		return status;

	// Uncovered screen is transparent black, which the zeroed rows
	// already are.
	std::unique_ptr<GifPixelType[]> line(new (std::nothrow) GifPixelType[frame.Width]);
	if (line == nullptr)
		return B_NO_MEMORY;
	uint8 palette[256][4];
	for (int i = 0; i < 256; i++) {
		if (i < map->ColorCount) {
			palette[i][0] = map->Colors[i].Blue;
			palette[i][1] = map->Colors[i].Green;
			palette[i][2] = map->Colors[i].Red;
			palette[i][3] = i == transparent ? 0 : 255;
		} else {
			// Indices past the map show black, as browsers do.
			palette[i][0] = palette[i][1] = palette[i][2] = 0;
			palette[i][3] = 255;
		}
	}
	profile.ConvertPalette(palette);
	// Must follow ConvertPalette, which may change the colours of all 256 entries. It makes
	// transparent pixels the same transparent black as the uncovered screen.
	if (transparent >= 0 && transparent < 256)
		palette[transparent][0] = palette[transparent][1] = palette[transparent][2] = 0;

	// Interlaced rows come in four passes: with 10 rows these are 0 and 8, then 4, then 2 and 6,
	// then the odd ones.
	static const int kPassStart[4] = {0, 4, 2, 1};
	static const int kPassStep[4] = {8, 8, 4, 2};
	const int passes = frame.Interlace ? 4 : 1;
	int32 rowsDone = 0;
	for (int pass = 0; pass < passes; pass++) {
		int start = frame.Interlace ? kPassStart[pass] : 0;
		int step = frame.Interlace ? kPassStep[pass] : 1;
		for (int y = start; y < frame.Height; y += step) {
			if (DGifGetLine(gif.get(), line.get(), frame.Width) == GIF_ERROR) {
				// A file cut short keeps the rows it had.
				if (reader.hitEnd && rowsDone > 0)
					return writer.FinishTruncated();
				return B_ILLEGAL_DATA;
			}
			rowsDone++;
			int64 screenY = int64(frame.Top) + y;
			// Rows below the screen are still read, because a later interlace pass can return to
			// rows that are on it.
			if (screenY >= screenHeight)
				continue;
			uint8* out = writer.Row(int32(screenY));
			for (int x = 0; x < frame.Width; x++) {
				int64 screenX = int64(frame.Left) + x;
				if (screenX >= screenWidth)
					break;
				// The index is a byte and the palette has 256 entries, so no index can reach
				// outside it, whatever the size of the map.
				memcpy(out + screenX * 4, palette[line[x]], 4);
			}
		}
	}
	return writer.Finish();
}

// Takes inSource over in every case: it is deleted on failure and belongs to the new frame source
// on success.
status_t GIFTranslator::OpenFrames(BPositionIO* inSource, FrameSource** outFrames)
{
	*outFrames = nullptr;
	if (!GIFFrameSource::IsAnimated(inSource)) {
		delete inSource;
		return B_NO_TRANSLATOR;
	}
	*outFrames = new (std::nothrow) GIFFrameSource(inSource);
	if (*outFrames == nullptr) {
		delete inSource;
		return B_NO_MEMORY;
	}
	return B_OK;
}
