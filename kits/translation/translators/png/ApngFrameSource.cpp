/*
 * Plays an animated PNG by walking the file's chunks once and then decoding one frame per call.
 * Open keeps the header and shared chunks and records where each frame's data lies, so the source
 * stays in use for the whole session. NextFrame first clears up after the previous frame as its
 * disposal asks, then has _Decode build a one-picture PNG in memory for libpng, and blends the
 * result onto fCanvas, the one bitmap handed out each time. fNext, fShown and fSaved carry the
 * state between calls, so frames come strictly in file order until Rewind starts again.
 */
#include "ApngFrameSource.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <csetjmp>

#include <png.h>

#include <Bitmap.h>
#include <ColorTransform.h>
#include <DataIO.h>
#include <TranslatorFormats.h>

namespace {

const uint8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The animation chunks' codes for disposal and blending.
const uint8 kDisposeBackground = 1;
const uint8 kDisposePrevious = 2;
const uint8 kBlendSource = 0;
// A chunk longer than this is broken, whatever the file says.
const uint32 kMaxChunk = 0x7fffffff;
// The largest ICC profile taken, compressed and whole.
const uint32 kMaxProfile = 16 << 20;

uint32 be32(const uint8* p)
{
	// Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more shifted
	// by 24 would run into the sign bit. The bytes 0, 0, 1, 2 give 258.
	return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3];
}

uint16 be16(const uint8* p)
{
	return uint16(p[0] << 8 | p[1]);
}

void put32(std::vector<uint8>& out, uint32 value)
{
	out.push_back(uint8(value >> 24));
	out.push_back(uint8(value >> 16));
	out.push_back(uint8(value >> 8));
	out.push_back(uint8(value));
}

// The CRC-32 that ends a PNG chunk. It has to be computed here because _Decode writes chunks whose
// type or body differs from the file's, and libpng checks the sum.
uint32 crc32(const uint8* data, size_t length)
{
	static uint32 table[256];
	// Filled on the first call only. The language guards the initialisation of a function's
	// static, so threads that arrive together wait for the finished table.
	static bool made = [] {
		for (uint32 n = 0; n < 256; n++) {
			uint32 c = n;
			for (int k = 0; k < 8; k++)
				c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
			table[n] = c;
		}
		return true;
	}();
	(void)made;
	uint32 c = 0xffffffffu;
	for (size_t i = 0; i < length; i++)
		c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
	return c ^ 0xffffffffu;
}

// Appends a chunk of the given type and body, with its CRC.
void putChunk(std::vector<uint8>& out, const char* type, const uint8* body, size_t length)
{
	put32(out, uint32(length));
	// The CRC covers the type and the body but not the length, so it starts after the four bytes
	// just written.
	size_t start = out.size();
	out.insert(out.end(), type, type + 4);
	out.insert(out.end(), body, body + length);
	put32(out, crc32(out.data() + start, length + 4));
}

bool readExactly(BPositionIO* source, off_t at, void* buffer, size_t length)
{
	return source->ReadAt(at, buffer, length) == ssize_t(length);
}

struct MemoryReader {
	const std::vector<uint8>* data;
	size_t at;
};

void read_memory(png_structp png, png_bytep out, size_t length)
{
	auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
	// The position never passes the size, so this subtraction cannot wrap, as adding a large
	// length to the position might. png_error does not return.
	if (length > reader->data->size() - reader->at)
		png_error(png, "past the end");
	memcpy(out, reader->data->data() + reader->at, length);
	reader->at += length;
}

void ignore_warning(png_structp, png_const_charp)
{
}

// libpng's reading of the header, apart so that a jump out of it crosses
// nothing with a destructor.
bool read_info(png_structp png, png_infop info, MemoryReader* reader)
{
	if (setjmp(png_jmpbuf(png)) != 0)
		return false;
	png_set_read_fn(png, reader, read_memory);
	png_set_chunk_malloc_max(png, kMaxProfile * 4);
	png_read_info(png, info);
	return true;
}

// The colour chunks read back through libpng from a PNG of the header and
// them alone, and judged as the still picture's decode judges them: sRGB
// or nothing costs nothing, an ICC profile comes first, cHRM and gAMA
// count only together.
std::shared_ptr<const ColorTransform> transform_for(const std::vector<uint8>& header,
                                                    const std::vector<uint8>& chunks)
{
	if (chunks.empty() || header.size() != 13)
		return nullptr;
	std::vector<uint8> file(kSignature, kSignature + 8);
	putChunk(file, "IHDR", header.data(), 13);
	file.insert(file.end(), chunks.begin(), chunks.end());
	// libpng reads the header up to the data's first chunk.
	putChunk(file, "IDAT", nullptr, 0);
	MemoryReader reader{&file, 0};
	// No error function is given, so libpng's default one jumps to the point read_info sets. Calls
	// that can fail in this way belong in there.
	png_structp png =
	    png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignore_warning);
	png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
	std::shared_ptr<const ColorTransform> transform;
	if (info != nullptr && read_info(png, info, &reader) &&
	    png_get_valid(png, info, PNG_INFO_sRGB) == 0) {
		png_charp name = nullptr;
		int compression = 0;
		png_bytep profile = nullptr;
		png_uint_32 profileSize = 0;
		// The profile's memory belongs to info, so the transform is made before the structs are
		// destroyed below.
		if (png_get_iCCP(png, info, &name, &compression, &profile, &profileSize) != 0 &&
		    profile != nullptr)
			transform = ColorTransform::ForProfile(profile, profileSize, ColorTransform::kBGRA8);
		ColorTransform::Chromaticities c{};
		double gamma = 0;
		// Also reached when a profile was present but gave no transform, so cHRM and gAMA serve as
		// the fallback.
		if (transform == nullptr &&
		    png_get_cHRM(png, info, &c.whiteX, &c.whiteY, &c.redX, &c.redY, &c.greenX,
		                 &c.greenY, &c.blueX, &c.blueY) != 0 &&
		    png_get_gAMA(png, info, &gamma) != 0 && gamma != 0)
			transform = ColorTransform::ForPrimaries(&c, gamma, ColorTransform::kBGRA8);
	}
	png_destroy_read_struct(&png, &info, nullptr);
	return transform;
}

} // namespace

// Defined here because the header only declares BBitmap and BPositionIO, and the unique_ptr
// members need the whole types to delete them.
ApngFrameSource::~ApngFrameSource() = default;

// Takes source whatever the outcome: it is deleted by hand if the session cannot be allocated, and
// by the session's unique_ptr on each later failure. A caller that gets an error, B_NO_TRANSLATOR
// included, must not use source again. outFrames is set only on success.
status_t ApngFrameSource::Open(BPositionIO* source, FrameSource** outFrames)
{
	*outFrames = nullptr;
	std::unique_ptr<ApngFrameSource> frames(new (std::nothrow) ApngFrameSource);
	if (frames == nullptr) {
		delete source;
		return B_NO_MEMORY;
	}
	frames->fSource.reset(source);

	uint8 signature[8];
	if (!readExactly(source, 0, signature, 8) || memcmp(signature, kSignature, 8) != 0)
		return B_NO_TRANSLATOR;
	// A chunk that would end past the file is where the file was cut: the
	// length it claims is never allocated.
	off_t fileSize = 0;
	if (source->GetSize(&fileSize) != B_OK)
		return B_IO_ERROR;
	off_t at = 8;
	bool animated = false;
	bool seenData = false;
	uint32 declared = 0;
	Frame* current = nullptr;
	std::vector<uint8> colour;
	while (true) {
		uint8 head[8];
		if (!readExactly(source, at, head, 8))
			break; // a file cut short keeps the frames it has whole
		uint32 length = be32(head);
		if (length > kMaxChunk)
			return B_ILLEGAL_DATA;
		// The 12 bytes are the length, the type and the CRC, so a chunk that lacks just part of
		// its CRC counts as cut too. The sum is done in off_t, where a length near 2^31 cannot
		// overflow.
		if (at + 12 + off_t(length) > fileSize)
			break;
		const char* type = reinterpret_cast<const char*>(head + 4);
		off_t body = at + 8;
		at = body + off_t(length) + 4;
		if (memcmp(type, "IEND", 4) == 0)
			break;
		if (memcmp(type, "IHDR", 4) == 0) {
			if (length != 13)
				return B_ILLEGAL_DATA;
			frames->fHeader.resize(13);
			if (!readExactly(source, body, frames->fHeader.data(), 13))
				return B_ILLEGAL_DATA;
		} else if (memcmp(type, "acTL", 4) == 0 && !seenData) {
			uint8 control[8];
			if (length != 8 || !readExactly(source, body, control, 8))
				return B_ILLEGAL_DATA;
			declared = be32(control);
			frames->fPlayCount = int32(std::min<uint32>(be32(control + 4), INT32_MAX));
			animated = true;
		} else if (memcmp(type, "fcTL", 4) == 0 && animated) {
			uint8 control[26];
			if (length != 26 || !readExactly(source, body, control, 26))
				return B_ILLEGAL_DATA;
			// The first four bytes of the control chunk are its sequence number, which is not
			// used: the order of the chunks in the file is the order of the frames.
			Frame frame{};
			frame.width = be32(control + 4);
			frame.height = be32(control + 8);
			frame.left = be32(control + 12);
			frame.top = be32(control + 16);
			frame.delayNumerator = be16(control + 20);
			frame.delayDenominator = be16(control + 22);
			frame.dispose = control[24];
			frame.blend = control[25];
			frames->fFrames.push_back(frame);
			// Taken anew after each push_back, since a growing vector moves its frames and leaves
			// older pointers dangling.
			current = &frames->fFrames.back();
		} else if (memcmp(type, "IDAT", 4) == 0) {
			seenData = true;
			// The default image belongs to the animation only when a
			// control chunk came before it.
			if (current != nullptr)
				current->data.push_back({body, length});
		} else if (memcmp(type, "fdAT", 4) == 0 && current != nullptr) {
			if (length < 4)
				return B_ILLEGAL_DATA;
			// An fdAT body is a four-byte sequence number followed by what an IDAT would hold, so
			// the number is left out of the piece.
			current->data.push_back({body + 4, length - 4});
		} else if (!seenData && length <= kMaxProfile &&
		           (memcmp(type, "iCCP", 4) == 0 || memcmp(type, "cHRM", 4) == 0 ||
		            memcmp(type, "gAMA", 4) == 0 || memcmp(type, "sRGB", 4) == 0)) {
			// Kept apart: the frames are decoded without them, as the
			// stored values, and converted after.
			std::vector<uint8> chunk(size_t(length) + 12);
			// The position already points past this chunk, so the way back to its start is the
			// body plus 12. A gAMA chunk at 41 with 4 bytes has moved it to 57, and 57 - 4 - 12 is
			// 41 again.
			if (!readExactly(source, at - off_t(length) - 12, chunk.data(), chunk.size()))
				return B_ILLEGAL_DATA;
			colour.insert(colour.end(), chunk.begin(), chunk.end());
		} else if (!seenData && (memcmp(type, "PLTE", 4) == 0 || memcmp(type, "tRNS", 4) == 0)) {
			// 256 entries of three bytes at the most.
			if (length > 768)
				return B_ILLEGAL_DATA;
			std::vector<uint8> chunk(size_t(length) + 12);
			if (!readExactly(source, at - off_t(length) - 12, chunk.data(), chunk.size()))
				return B_ILLEGAL_DATA;
			frames->fShared.insert(frames->fShared.end(), chunk.begin(), chunk.end());
		}
	}
	if (!animated || frames->fHeader.empty())
		return B_NO_TRANSLATOR;
	// Frames without data (a file cut short) are dropped.
	while (!frames->fFrames.empty() && frames->fFrames.back().data.empty())
		frames->fFrames.pop_back();
	// The declared count only has to reach two; how many frames are played follows from the
	// control chunks found.
	if (frames->fFrames.size() < 2 || declared < 2)
		return B_NO_TRANSLATOR;

	uint32 width = be32(frames->fHeader.data());
	uint32 height = be32(frames->fHeader.data() + 4);
	if (status_t status = translator_check_size(width, height, 4); status != B_OK)
		return status;
	// Each frame must lie within the canvas, because NextFrame writes its rows with no further
	// check. Comparing against what is left of the side avoids a sum that could wrap: on a width
	// of 100, a frame at 60 may be 40 wide, and 50 is refused.
	for (const Frame& frame : frames->fFrames) {
		if (frame.width == 0 || frame.height == 0 || frame.left > width ||
		    frame.width > width - frame.left || frame.top > height ||
		    frame.height > height - frame.top || frame.dispose > 2 || frame.blend > 1)
			return B_ILLEGAL_DATA;
	}
	frames->fTransform = transform_for(frames->fHeader, colour);
	frames->fCanvas.reset(new (std::nothrow)
	                          BBitmap(BRect(0, 0, float(width) - 1, float(height) - 1), B_RGBA32));
	if (frames->fCanvas == nullptr || frames->fCanvas->InitCheck() != B_OK)
		return B_NO_MEMORY;
	*outFrames = frames.release();
	return B_OK;
}

// Builds a complete PNG for one frame and has libpng turn it into tightly packed BGRA rows with
// straight alpha. Data is read from the source at this point, so a read error shows up here and
// not in Open.
status_t ApngFrameSource::_Decode(const Frame& frame, std::vector<uint8>& pixels)
{
	std::vector<uint8> png(kSignature, kSignature + 8);
	uint8 header[13];
	// Only width and height are replaced; depth, colour type and interlacing hold for all frames
	// and stay as the file has them.
	memcpy(header, fHeader.data(), 13);
	header[0] = uint8(frame.width >> 24);
	header[1] = uint8(frame.width >> 16);
	header[2] = uint8(frame.width >> 8);
	header[3] = uint8(frame.width);
	header[4] = uint8(frame.height >> 24);
	header[5] = uint8(frame.height >> 16);
	header[6] = uint8(frame.height >> 8);
	header[7] = uint8(frame.height);
	putChunk(png, "IHDR", header, 13);
	png.insert(png.end(), fShared.begin(), fShared.end());
	std::vector<uint8> body;
	for (const Piece& piece : frame.data) {
		body.resize(piece.length);
		if (!readExactly(fSource.get(), piece.offset, body.data(), piece.length))
			return B_ILLEGAL_DATA;
		// Pieces from fdAT chunks go in as IDAT too, the only image data libpng knows.
		putChunk(png, "IDAT", body.data(), body.size());
	}
	putChunk(png, "IEND", nullptr, 0);

	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
		return B_ILLEGAL_DATA;
	image.format = PNG_FORMAT_BGRA;
	pixels.resize(size_t(frame.width) * frame.height * 4);
	if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
		png_image_free(&image);
		return B_ILLEGAL_DATA;
	}
	// Converted in place, before blending, so that the canvas holds only converted colours.
	if (fTransform != nullptr)
		fTransform->ConvertRows(pixels.data(), size_t(frame.width) * 4, pixels.data(),
		                        size_t(frame.width) * 4, int32(frame.width), int32(frame.height));
	return B_OK;
}

status_t ApngFrameSource::NextFrame(const BBitmap** outFrame, bigtime_t* outDelay)
{
	*outFrame = nullptr;
	*outDelay = 0;
	uint8* bits = static_cast<uint8*>(fCanvas->WritableBits());
	const int32 bpr = fCanvas->BytesPerRow();
	// The previous frame stayed on the canvas while the caller used it, so its disposal waits
	// until now. With any other disposal value the pixels are left as they are.
	if (fShown != nullptr) {
		const Frame& last = *fShown;
		for (uint32 y = 0; y < last.height; y++) {
			uint8* row = bits + size_t(last.top + y) * bpr + size_t(last.left) * 4;
			if (last.dispose == kDisposeBackground)
				memset(row, 0, size_t(last.width) * 4);
			else if (last.dispose == kDisposePrevious && !fSaved.empty())
				memcpy(row, fSaved.data() + size_t(y) * last.width * 4, size_t(last.width) * 4);
		}
		fShown = nullptr;
	}
	// Past the last frame, its disposal has already been carried out, so the canvas may no longer
	// show it.
	if (fNext >= fFrames.size())
		return B_ENTRY_NOT_FOUND;
	const Frame& frame = fFrames[fNext];

	std::vector<uint8> pixels;
	if (status_t status = _Decode(frame, pixels); status != B_OK)
		return status;

	// "Restore previous" on the first frame restores to transparent.
	uint8 dispose = frame.dispose;
	if (fNext == 0 && dispose == kDisposePrevious)
		dispose = kDisposeBackground;
	fSaved.clear();
	// Saved after the earlier frame's disposal and before this one is painted, which is the state
	// to return to. Only the frame's own rectangle is kept.
	if (dispose == kDisposePrevious) {
		fSaved.resize(size_t(frame.width) * frame.height * 4);
		for (uint32 y = 0; y < frame.height; y++) {
			memcpy(fSaved.data() + size_t(y) * frame.width * 4,
			       bits + size_t(frame.top + y) * bpr + size_t(frame.left) * 4,
			       size_t(frame.width) * 4);
		}
	}
	for (uint32 y = 0; y < frame.height; y++) {
		uint8* out = bits + size_t(frame.top + y) * bpr + size_t(frame.left) * 4;
		const uint8* in = pixels.data() + size_t(y) * frame.width * 4;
		if (frame.blend == kBlendSource) {
			memcpy(out, in, size_t(frame.width) * 4);
			continue;
		}
		for (uint32 x = 0; x < frame.width; x++, in += 4, out += 4) {
			uint32 a = in[3];
			if (a == 255) {
				memcpy(out, in, 4);
			} else if (a != 0) {
				// Straight alpha over straight alpha.
				uint32 below = out[3] * (255 - a) / 255;
				// Never zero, since a is at least 1 here. With a of 128 over an alpha of 128,
				// below is 63 and total 191; a colour of 200 over 100 then gives (25600 + 6300 +
				// 95) / 191 = 167.
				uint32 total = a + below;
				for (int c = 0; c < 3; c++)
					out[c] = uint8((in[c] * a + out[c] * below + total / 2) / total);
				out[3] = uint8(total);
			}
		}
	}
	// The pointer stays good because fFrames is not resized once Open is done.
	fShown = &frame;
	// The dispose used for the next frame is the one corrected above.
	fFrames[fNext].dispose = dispose;
	// Moved on only after success, so a call after a failed decode tries the same frame again.
	fNext++;
	*outFrame = fCanvas.get();
	// A denominator of 0 means hundredths of a second: 5 over 0 gives 50000 microseconds, as does
	// 5 over 100.
	uint32 denominator = frame.delayDenominator == 0 ? 100 : frame.delayDenominator;
	*outDelay = bigtime_t(frame.delayNumerator) * 1000000 / denominator;
	return B_OK;
}

// Clears the canvas and forgets the shown frame, so the first NextFrame has no disposal to do. The
// index is kept and the file is not walked again.
status_t ApngFrameSource::Rewind()
{
	memset(fCanvas->WritableBits(), 0, size_t(fCanvas->BitsLength()));
	fNext = 0;
	fShown = nullptr;
	fSaved.clear();
	return B_OK;
}
