#include "PNGTranslator.h"

#include "ApngFrameSource.h"

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include <png.h>

#include <BitmapReader.h>
#include <BitmapWriter.h>
#include <ColorTransform.h>
#include <DataIO.h>
#include <ExifOrientation.h>
#include <SettingsFrame.h>
#include <SettingsViews.h>

namespace {

// The compression menu's labels, one per zlib level.
const char* const kCompressionLabels[] = {"0 (none)", "1 (fastest)", "2", "3", "4", "5", "6", "7",
	"8", "9 (smallest)"};

// libpng's defaults admit a million pixels a side and 8 MB per chunk.
// The pixel count is bounded separately (2^28); a side beyond 2^18 is
// then only good for a strip, and no honest ancillary chunk needs 4 MB.
const png_uint_32 kMaxSide = 1 << 18;
const png_alloc_size_t kMaxChunk = 4 * 1024 * 1024;
const png_uint_32 kMaxCachedChunks = 256;
const size_t kReadBufferSize = 256 * 1024;
// libpng asks for image data in pieces of this size and fails a piece the
// file cannot fill: small pieces let a file cut short keep nearly all the
// rows it holds.
const size_t kIDATPiece = 2048;

struct DecodeState {
	BPositionIO* source = nullptr;
	std::unique_ptr<uint8[]> buffer;
	size_t bufferFill = 0;
	size_t bufferPos = 0;
	bool hitEnd = false;
	int32 rowsDone = 0;
	status_t status = B_OK;
	std::unique_ptr<BitmapWriter> writer;
	std::unique_ptr<png_bytep[]> rowPointers;
	// 16-bit rows wait here to be turned into 8-bit sRGB: one row, or the
	// whole picture when it is interlaced.
	std::shared_ptr<const ColorTransform> wideTransform;
	std::unique_ptr<uint8[]> wideRows;
	size_t wideStride = 0;
	png_structp png = nullptr;
	png_infop info = nullptr;

	~DecodeState()
	{
		if (png != nullptr)
			png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
	}
};

struct EncodeState {
	BPositionIO* destination = nullptr;
	status_t status = B_OK;
	png_structp png = nullptr;
	png_infop info = nullptr;

	~EncodeState()
	{
		if (png != nullptr)
			png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
	}
};

void errorFn(png_structp png, png_const_charp)
{
	png_longjmp(png, 1);
}

void warningFn(png_structp, png_const_charp) {}

void readFn(png_structp png, png_bytep data, size_t length)
{
	auto* state = static_cast<DecodeState*>(png_get_io_ptr(png));
	while (length > 0) {
		if (state->bufferPos == state->bufferFill) {
			ssize_t n = state->hitEnd ? 0 : state->source->Read(state->buffer.get(), kReadBufferSize);
			if (n <= 0) {
				state->hitEnd = true;
				png_error(png, "file ends early");
			}
			state->bufferFill = size_t(n);
			state->bufferPos = 0;
		}
		size_t n = std::min(length, state->bufferFill - state->bufferPos);
		memcpy(data, state->buffer.get() + state->bufferPos, n);
		state->bufferPos += n;
		data += n;
		length -= n;
	}
}

void rowDoneFn(png_structp png, png_uint_32 row, int pass)
{
	(void)row;
	(void)pass;
	auto* state = static_cast<DecodeState*>(png_get_io_ptr(png));
	state->rowsDone++;
}

void writeFn(png_structp png, png_bytep data, size_t length)
{
	auto* state = static_cast<EncodeState*>(png_get_io_ptr(png));
	status_t status = write_all(state->destination, data, length);
	if (status != B_OK) {
		state->status = status;
		png_error(png, "write failed");
	}
}

void flushFn(png_structp) {}

// sRGB, or nothing said, costs nothing; an ICC profile comes before cHRM
// and gAMA, which only stand in for it together. A gAMA alone is left
// alone: writers set it carelessly (a gamma of 1 on plain sRGB pictures),
// and other viewers ignore it.
std::shared_ptr<const ColorTransform> colorTransformFor(png_structp png, png_infop info,
	ColorTransform::Layout layout)
{
	if (png_get_valid(png, info, PNG_INFO_sRGB) != 0)
		return nullptr;
	png_charp name = nullptr;
	int compression = 0;
	png_bytep profile = nullptr;
	png_uint_32 profileSize = 0;
	if (png_get_iCCP(png, info, &name, &compression, &profile, &profileSize) != 0
		&& profile != nullptr) {
		auto transform = ColorTransform::ForProfile(profile, profileSize, layout);
		if (transform != nullptr)
			return transform;
	}
	ColorTransform::Chromaticities c{};
	bool chromaticities = png_get_cHRM(png, info, &c.whiteX, &c.whiteY, &c.redX, &c.redY,
							  &c.greenX, &c.greenY, &c.blueX, &c.blueY)
		!= 0;
	double gamma = 0;
	if (png_get_gAMA(png, info, &gamma) == 0)
		gamma = 0;
	if (!chromaticities || gamma == 0)
		return nullptr;
	return ColorTransform::ForPrimaries(&c, gamma, layout);
}

status_t decodeInto(DecodeState& state, BPositionIO* destination)
{
	state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, errorFn, warningFn);
	if (state.png == nullptr)
		return B_NO_MEMORY;
	state.info = png_create_info_struct(state.png);
	if (state.info == nullptr)
		return B_NO_MEMORY;
	png_structp png = state.png;
	png_infop info = state.info;

	if (setjmp(png_jmpbuf(png))) {
		if (state.status != B_OK)
			return state.status;
		// Cut short after some rows: keep what came, as other viewers do.
		// A checksum or data error is not a short file and fails.
		if (state.hitEnd && state.rowsDone > 0 && state.writer != nullptr) {
			if (state.wideTransform != nullptr && state.rowPointers != nullptr) {
				status_t status = state.wideTransform->ConvertInto(state.wideRows.get(),
					state.wideStride, 0, state.writer->Height(), *state.writer);
				if (status != B_OK)
					return status;
			}
			return state.writer->FinishTruncated();
		}
		return B_ILLEGAL_DATA;
	}

	png_set_read_fn(png, &state, readFn);
	png_set_user_limits(png, kMaxSide, kMaxSide);
	png_set_chunk_malloc_max(png, kMaxChunk);
	png_set_chunk_cache_max(png, kMaxCachedChunks);
	png_set_read_status_fn(png, rowDoneFn);
	png_set_compression_buffer_size(png, kIDATPiece);
	// APNG and friends: unknown chunks are skipped.
	png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
	// libpng allocates the whole declared length of these before reading
	// them, even past the chunk limit, which it only warns about: a file
	// of a few bytes had it ask for 1.9 GB. Taken as unknown chunks, they
	// keep to the limit: the text ones are skipped, eXIf is kept.
	static const png_byte kSkipped[] = "tEXt\0zTXt\0iTXt\0sPLT\0pCAL\0sCAL";
	static const png_byte kExif[] = "eXIf";
	png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 6);
	png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kExif, 1);
	png_read_info(png, info);

	png_uint_32 width = 0, height = 0;
	int depth = 0, colorType = 0, interlace = 0;
	png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
	state.status = translator_check_size(width, height, 4);
	if (state.status != B_OK)
		return state.status;

	int32 orientation = 1;
	png_unknown_chunkp chunks = nullptr;
	int chunkCount = png_get_unknown_chunks(png, info, &chunks);
	for (int i = 0; i < chunkCount; i++) {
		if (memcmp(chunks[i].name, kExif, 4) == 0 && chunks[i].data != nullptr) {
			orientation = exif_orientation(chunks[i].data, chunks[i].size);
			break;
		}
	}

	bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
	bool alpha = transparency || (colorType & PNG_COLOR_MASK_ALPHA) != 0;
	bool gray = (colorType & PNG_COLOR_MASK_COLOR) == 0 && colorType != PNG_COLOR_TYPE_PALETTE;
	// 16 bits a sample are converted before they lose them. An interlaced
	// picture is kept whole at 16 bits until its last pass, when it can be.
	if (depth == 16) {
		ColorTransform::Layout wide = gray
			? (alpha ? ColorTransform::kGrayAlpha16BigEndian : ColorTransform::kGray16BigEndian)
			: (alpha ? ColorTransform::kRGBA16BigEndian : ColorTransform::kRGB16BigEndian);
		if (interlace == PNG_INTERLACE_NONE
			|| translator_check_size(width, height, ColorTransform::BytesPerPixel(wide)) == B_OK)
			state.wideTransform = colorTransformFor(png, info, wide);
	}
	color_space space;
	if (depth == 16 && state.wideTransform == nullptr)
		png_set_scale_16(png);
	if (colorType == PNG_COLOR_TYPE_PALETTE)
		png_set_palette_to_rgb(png);
	if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && depth < 8)
		png_set_expand_gray_1_2_4_to_8(png);
	if (transparency)
		png_set_tRNS_to_alpha(png);

	if (gray && !alpha) {
		space = B_GRAY8;
	} else {
		if (state.wideTransform == nullptr) {
			if (gray)
				png_set_gray_to_rgb(png);
			png_set_bgr(png);
			if (!alpha)
				png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
		}
		space = alpha ? B_RGBA32 : B_RGB32;
	}
	int passes = png_set_interlace_handling(png);
	png_read_update_info(png, info);
	size_t pixelBytes = state.wideTransform != nullptr
		? size_t(ColorTransform::BytesPerPixel(state.wideTransform->Source()))
		: space == B_GRAY8 ? 1
						   : 4;
	if (png_get_rowbytes(png, info) != png_size_t(width) * pixelBytes)
		return B_ILLEGAL_DATA;
	if (state.wideTransform != nullptr) {
		state.wideStride = size_t(width) * pixelBytes;
		size_t rows = passes > 1 ? size_t(height) : 1;
		// Rows a file cut short never reaches stay black and transparent.
		state.wideRows.reset(new (std::nothrow) uint8[state.wideStride * rows]());
		if (state.wideRows == nullptr)
			return B_NO_MEMORY;
	}

	state.writer.reset(new (std::nothrow) BitmapWriter(destination));
	if (state.writer == nullptr)
		return B_NO_MEMORY;
	state.status = state.writer->Begin(width, height, space, orientation, passes > 1);
	if (state.status != B_OK)
		return state.status;
	if (state.wideTransform == nullptr) {
		state.status = state.writer->SetColorTransform(colorTransformFor(png, info,
			space == B_GRAY8 ? ColorTransform::kGray8
			: alpha          ? ColorTransform::kBGRA8
							 : ColorTransform::kBGRX8));
		if (state.status != B_OK)
			return state.status;
	}

	if (passes > 1) {
		state.rowPointers.reset(new (std::nothrow) png_bytep[height]);
		if (state.rowPointers == nullptr)
			return B_NO_MEMORY;
		for (png_uint_32 y = 0; y < height; y++) {
			state.rowPointers[y] = state.wideTransform != nullptr
				? state.wideRows.get() + state.wideStride * y
				: state.writer->Row(int32(y));
		}
		png_read_image(png, state.rowPointers.get());
		if (state.wideTransform != nullptr) {
			state.status = state.wideTransform->ConvertInto(state.wideRows.get(),
				state.wideStride, 0, int32(height), *state.writer);
			if (state.status != B_OK)
				return state.status;
		}
	} else {
		for (png_uint_32 y = 0; y < height; y++) {
			if (state.wideTransform != nullptr) {
				png_read_row(png, state.wideRows.get(), nullptr);
				state.wideTransform->ConvertRows(state.wideRows.get(), 0,
					state.writer->Row(int32(y)), 0, int32(width), 1);
			} else {
				png_read_row(png, state.writer->Row(int32(y)), nullptr);
			}
			state.status = state.writer->RowDone(int32(y));
			if (state.status != B_OK)
				return state.status;
		}
	}
	// The end of the file (and its chunks after the image) is not needed.
	return state.writer->Finish();
}

} // namespace

PNGTranslator::PNGTranslator()
	: ImageTranslator("PNG images", "PNG images, read and written by libpng", 100,
		  {{B_PNG_FORMAT, 0, 0.8f, 0.9f, "image/png", "PNG image"}}, true)
{
	DeclareSignatures({{0, 8, "\x89PNG\r\n\x1A\n", nullptr}});
	fSettings = TranslatorSettings::Make();
	fSettings->Declare("compression", 6, 0, 9);
	fSettings->Declare("interlaced", 0, 0, 1);
}

status_t PNGTranslator::IdentifyImage(BPositionIO* source, translator_info* outInfo)
{
	uint8 signature[8];
	if (source->Read(signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0)
		return B_NO_TRANSLATOR;
	FillInfo(outInfo);
	return B_OK;
}

status_t PNGTranslator::Decode(BPositionIO* source, BPositionIO* destination)
{
	auto state = std::make_unique<DecodeState>();
	state->source = source;
	state->buffer.reset(new (std::nothrow) uint8[kReadBufferSize]);
	if (state->buffer == nullptr)
		return B_NO_MEMORY;
	return decodeInto(*state, destination);
}

status_t PNGTranslator::Encode(BitmapReader& bitmap, uint32, BPositionIO* destination)
{
	auto state = std::make_unique<EncodeState>();
	state->destination = destination;
	const int32 level = Compression();
	const bool interlaced = Interlaced();

	state->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state.get(), errorFn, warningFn);
	if (state->png == nullptr)
		return B_NO_MEMORY;
	state->info = png_create_info_struct(state->png);
	if (state->info == nullptr)
		return B_NO_MEMORY;
	png_structp png = state->png;
	png_infop info = state->info;
	if (setjmp(png_jmpbuf(png)))
		return state->status != B_OK ? state->status : B_ERROR;

	png_set_write_fn(png, state.get(), writeFn, flushFn);
	png_set_compression_level(png, level);
	color_space space = bitmap.ColorSpace();
	bool gray = space == B_GRAY8;
	bool alpha = bitmap.HasAlpha();
	int colorType = gray ? PNG_COLOR_TYPE_GRAY : alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
	png_set_IHDR(png, info, png_uint_32(bitmap.Width()), png_uint_32(bitmap.Height()), 8,
		colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
		PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	// Decoders deliver sRGB, so that is what every saved picture holds.
	png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
	png_write_info(png, info);
	if (!gray) {
		png_set_bgr(png);
		if (!alpha)
			png_set_filler(png, 0, PNG_FILLER_AFTER);
	}
	int passes = interlaced ? png_set_interlace_handling(png) : 1;
	bool inPlace = gray || space == B_RGB32 || space == B_RGBA32;
	for (int pass = 0; pass < passes; pass++) {
		for (int32 y = 0; y < bitmap.Height(); y++) {
			const uint8* row = inPlace ? bitmap.Row(y) : bitmap.RowBGRA(y);
			png_write_row(png, const_cast<png_bytep>(row));
		}
	}
	png_write_end(png, info);
	return state->status;
}

status_t PNGTranslator::MakeConfigurationView(BMessage*, BView** outView,
	BRect* outExtent)
{
	BRect frame = settings_frame(outExtent);
	SettingsControl compression{SettingsControl::kChoice, "compression", "Compression:"};
	for (int32 level = 0; level <= 9; level++)
		compression.choices.emplace_back(kCompressionLabels[level], level);
	status_t status = SettingsViews::Make(frame, "PNG images", fSettings,
		{compression, {SettingsControl::kCheckBox, "interlaced", "Interlaced (Adam7)"}}, outView);
	if (status == B_OK && outExtent != nullptr)
		*outExtent = frame;
	return status;
}

status_t PNGTranslator::OpenFrames(BPositionIO* inSource, FrameSource** outFrames)
{
	return ApngFrameSource::Open(inSource, outFrames);
}
