#include "JPEGTranslator.h"


#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include <BitmapReader.h>
#include <BitmapWriter.h>
#include <ColorTransform.h>
#include <DataIO.h>
#include <ExifOrientation.h>
#include <SettingsFrame.h>
#include <SettingsViews.h>

namespace {

// libjpeg's own default lets a hostile file ask for gigabytes of
// coefficient buffers; a 2^28-pixel 4:2:0 progressive image needs about
// 800 MB, so this still admits every picture within the pixel limit but
// the largest 4:4:4 progressive ones.
const long kMaxJPEGMemory = 1024L * 1024 * 1024;
// Progressive files can repeat scans without end; real encoders use ten
// or so.
const int kMaxScans = 500;
const size_t kSourceBufferSize = 256 * 1024;
const size_t kDestinationBufferSize = 256 * 1024;

struct ErrorManager {
	jpeg_error_mgr pub;
	jmp_buf jump;
	bool hitEnd;
};

void errorExit(j_common_ptr info)
{
	auto* error = reinterpret_cast<ErrorManager*>(info->err);
	longjmp(error->jump, 1);
}

void emitMessage(j_common_ptr info, int level)
{
	auto* error = reinterpret_cast<ErrorManager*>(info->err);
	if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
		error->hitEnd = true;
	// Warnings about corrupt data are not worth printing: the viewer shows
	// what libjpeg could make of the file.
}

void outputMessage(j_common_ptr) {}

void progressMonitor(j_common_ptr info)
{
	if (info->is_decompressor) {
		auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
		if (decompress->input_scan_number > kMaxScans)
			ERREXIT(info, JERR_NOT_COMPILED);
	}
}

struct Source {
	jpeg_source_mgr pub;
	BPositionIO* stream;
	JOCTET* buffer;
	bool ended;
};

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr info)
{
	auto* source = reinterpret_cast<Source*>(info->src);
	ssize_t n = source->ended ? 0 : source->stream->Read(source->buffer, kSourceBufferSize);
	if (n <= 0) {
		// The end came early: hand libjpeg an end-of-image marker, as its
		// own readers do, and it keeps what it decoded.
		WARNMS(info, JWRN_JPEG_EOF);
		static const JOCTET kEOI[2] = {0xFF, JPEG_EOI};
		source->pub.next_input_byte = kEOI;
		source->pub.bytes_in_buffer = 2;
		source->ended = true;
		return TRUE;
	}
	source->pub.next_input_byte = source->buffer;
	source->pub.bytes_in_buffer = size_t(n);
	return TRUE;
}

void skipInputData(j_decompress_ptr info, long count)
{
	auto* source = reinterpret_cast<Source*>(info->src);
	if (count <= 0)
		return;
	while (count > long(source->pub.bytes_in_buffer)) {
		count -= long(source->pub.bytes_in_buffer);
		fillInputBuffer(info);
		if (source->ended)
			return;
	}
	source->pub.next_input_byte += count;
	source->pub.bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

struct Destination {
	jpeg_destination_mgr pub;
	BPositionIO* stream;
	JOCTET* buffer;
	status_t status;
};

void initDestination(j_compress_ptr info)
{
	auto* destination = reinterpret_cast<Destination*>(info->dest);
	destination->pub.next_output_byte = destination->buffer;
	destination->pub.free_in_buffer = kDestinationBufferSize;
}

boolean emptyOutputBuffer(j_compress_ptr info)
{
	auto* destination = reinterpret_cast<Destination*>(info->dest);
	status_t status = write_all(destination->stream, destination->buffer, kDestinationBufferSize);
	if (status != B_OK) {
		destination->status = status;
		ERREXIT(info, JERR_FILE_WRITE);
	}
	destination->pub.next_output_byte = destination->buffer;
	destination->pub.free_in_buffer = kDestinationBufferSize;
	return TRUE;
}

void termDestination(j_compress_ptr info)
{
	auto* destination = reinterpret_cast<Destination*>(info->dest);
	size_t used = kDestinationBufferSize - destination->pub.free_in_buffer;
	status_t status = write_all(destination->stream, destination->buffer, used);
	if (status != B_OK) {
		destination->status = status;
		ERREXIT(info, JERR_FILE_WRITE);
	}
}

// Adobe writes CMYK inverted; the ink values become RGB by multiplying
// each colour by the complement of black.
void cmykToBGRX(const uint8* in, uint8* out, int32 width, bool inverted)
{
	for (int32 x = 0; x < width; x++) {
		uint32 c = in[x * 4], m = in[x * 4 + 1], y = in[x * 4 + 2], k = in[x * 4 + 3];
		if (!inverted) {
			c = 255 - c;
			m = 255 - m;
			y = 255 - y;
			k = 255 - k;
		}
		out[x * 4 + 0] = uint8((y * k + 127) / 255);
		out[x * 4 + 1] = uint8((m * k + 127) / 255);
		out[x * 4 + 2] = uint8((c * k + 127) / 255);
		out[x * 4 + 3] = 255;
	}
}

int32 orientationOf(j_decompress_ptr info)
{
	for (jpeg_saved_marker_ptr marker = info->marker_list; marker != nullptr;
		marker = marker->next) {
		if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6
			&& memcmp(marker->data, "Exif\0\0", 6) == 0)
			return exif_orientation(marker->data, marker->data_length);
	}
	return 1;
}

// CMYK without a profile of its own is printed ink: a standard press
// profile says what it looks like.
std::shared_ptr<const ColorTransform> colorTransformFor(const JOCTET* profile, unsigned int size,
	ColorTransform::Layout layout)
{
	std::shared_ptr<const ColorTransform> transform;
	if (profile != nullptr)
		transform = ColorTransform::ForProfile(profile, size, layout);
	bool ink = layout == ColorTransform::kCMYK8 || layout == ColorTransform::kInvertedCMYK8;
	if (transform == nullptr && ink)
		transform = ColorTransform::ForStandardCMYK(layout);
	return transform;
}

// Everything that must outlive a longjmp lives here, built before setjmp
// and destroyed by the caller's frame.
struct DecodeState {
	ErrorManager error;
	jpeg_progress_mgr progress;
	Source source;
	jpeg_decompress_struct info;
	std::unique_ptr<JOCTET[]> sourceBuffer;
	std::unique_ptr<uint8[]> cmykRow;
	std::unique_ptr<BitmapWriter> writer;
	JOCTET* profile = nullptr; // libjpeg's malloc
	bool created = false;
	int32 rowsDone = 0;
	status_t status = B_OK;

	~DecodeState()
	{
		free(profile);
		if (created)
			jpeg_destroy_decompress(&info);
	}
};

struct EncodeState {
	ErrorManager error;
	Destination destination;
	jpeg_compress_struct info;
	std::unique_ptr<JOCTET[]> destinationBuffer;
	bool created = false;

	~EncodeState()
	{
		if (created)
			jpeg_destroy_compress(&info);
	}
};

status_t decodeInto(DecodeState& state, BPositionIO* source, BPositionIO* destination)
{
	jpeg_decompress_struct& info = state.info;
	info.err = jpeg_std_error(&state.error.pub);
	state.error.pub.error_exit = errorExit;
	state.error.pub.emit_message = emitMessage;
	state.error.pub.output_message = outputMessage;
	state.error.hitEnd = false;

	if (setjmp(state.error.jump)) {
		// Rows already in place stay; a file that merely ended early was
		// handled as a warning above, so this is corrupt data or a limit.
		return state.status != B_OK ? state.status : B_ILLEGAL_DATA;
	}

	jpeg_create_decompress(&info);
	state.created = true;
	info.mem->max_memory_to_use = kMaxJPEGMemory;
	state.progress.progress_monitor = progressMonitor;
	info.progress = &state.progress;

	state.source.pub.init_source = initSource;
	state.source.pub.fill_input_buffer = fillInputBuffer;
	state.source.pub.skip_input_data = skipInputData;
	state.source.pub.resync_to_restart = jpeg_resync_to_restart;
	state.source.pub.term_source = termSource;
	state.source.pub.bytes_in_buffer = 0;
	state.source.pub.next_input_byte = nullptr;
	state.source.stream = source;
	state.source.buffer = state.sourceBuffer.get();
	state.source.ended = false;
	info.src = &state.source.pub;

	jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
	jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
	if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
		return B_ILLEGAL_DATA;

	color_space space = B_RGB32;
	bool cmyk = false;
	switch (info.jpeg_color_space) {
		case JCS_GRAYSCALE:
			info.out_color_space = JCS_GRAYSCALE;
			space = B_GRAY8;
			break;
		case JCS_CMYK:
		case JCS_YCCK:
			info.out_color_space = JCS_CMYK;
			cmyk = true;
			break;
		default:
			info.out_color_space = JCS_EXT_BGRX;
			break;
	}
	info.dct_method = JDCT_ISLOW;

	// The size comes from the frame header, before any buffer is made.
	state.status = translator_check_size(info.image_width, info.image_height, 4);
	if (state.status != B_OK)
		return state.status;

	int32 orientation = orientationOf(&info);
	state.writer.reset(new (std::nothrow) BitmapWriter(destination));
	if (state.writer == nullptr)
		return B_NO_MEMORY;
	state.status = state.writer->Begin(info.image_width, info.image_height, space, orientation);
	if (state.status != B_OK)
		return state.status;
	// The ICC profile may span several APP2 segments; libjpeg joins them.
	unsigned int profileSize = 0;
	jpeg_read_icc_profile(&info, &state.profile, &profileSize);
	state.status = state.writer->SetColorTransform(colorTransformFor(state.profile, profileSize,
		space == B_GRAY8 ? ColorTransform::kGray8
		: !cmyk          ? ColorTransform::kBGRX8
		: info.saw_Adobe_marker ? ColorTransform::kInvertedCMYK8
								: ColorTransform::kCMYK8));
	if (state.status != B_OK)
		return state.status;
	// Ink then goes straight into the rows and becomes sRGB there.
	if (state.writer->Converts())
		cmyk = false;
	if (cmyk) {
		state.cmykRow.reset(new (std::nothrow) uint8[size_t(info.image_width) * 4]);
		if (state.cmykRow == nullptr)
			return B_NO_MEMORY;
	}

	jpeg_start_decompress(&info);
	if (info.output_width != info.image_width || info.output_height != info.image_height
		|| (space == B_GRAY8 ? 1 : 4) != info.output_components)
		return B_ILLEGAL_DATA;
	bool inverted = info.saw_Adobe_marker;

	const int kBatch = 16;
	JSAMPROW rows[kBatch];
	while (info.output_scanline < info.output_height) {
		int32 first = int32(info.output_scanline);
		int count = 0;
		if (cmyk) {
			rows[0] = state.cmykRow.get();
			count = 1;
		} else {
			for (; count < kBatch && first + count < int32(info.output_height); count++)
				rows[count] = state.writer->Row(first + count);
		}
		JDIMENSION got = jpeg_read_scanlines(&info, rows, JDIMENSION(count));
		for (JDIMENSION i = 0; i < got; i++) {
			if (cmyk)
				cmykToBGRX(state.cmykRow.get(), state.writer->Row(first), info.output_width,
					inverted);
			state.status = state.writer->RowDone(first + int32(i));
			if (state.status != B_OK)
				return state.status;
			state.rowsDone = first + int32(i) + 1;
		}
		if (got == 0)
			break;
	}
	if (state.rowsDone == 0)
		return B_ILLEGAL_DATA;
	// A file cut short has had its missing part filled by libjpeg, as
	// other viewers show it; there is no end to read then.
	if (state.error.hitEnd)
		return state.writer->FinishTruncated();
	jpeg_finish_decompress(&info);
	return state.writer->Finish();
}

} // namespace

JPEGTranslator::JPEGTranslator()
	: ImageTranslator("JPEG images", "JPEG images, read and written by libjpeg-turbo", 100,
		  {{B_JPEG_FORMAT, 0, 0.6f, 0.8f, "image/jpeg", "JPEG image"}}, true)
{
	DeclareSignatures({{0, 3, "\xFF\xD8\xFF", nullptr}});
	fSettings = TranslatorSettings::Make();
	fSettings->Declare("quality", 90, 1, 100);
	fSettings->Declare("progressive", 0, 0, 1);
}

status_t JPEGTranslator::IdentifyImage(BPositionIO* source, translator_info* outInfo)
{
	uint8 magic[3];
	if (source->Read(magic, 3) != 3)
		return B_NO_TRANSLATOR;
	if (magic[0] != 0xFF || magic[1] != 0xD8 || magic[2] != 0xFF)
		return B_NO_TRANSLATOR;
	FillInfo(outInfo);
	return B_OK;
}

status_t JPEGTranslator::Decode(BPositionIO* source, BPositionIO* destination)
{
	auto state = std::make_unique<DecodeState>();
	state->sourceBuffer.reset(new (std::nothrow) JOCTET[kSourceBufferSize]);
	if (state->sourceBuffer == nullptr)
		return B_NO_MEMORY;
	return decodeInto(*state, source, destination);
}

// A row of B, G, R, A pixels composited over black into `out`.
static const uint8* OverBlack(const uint8* in, int32 width, uint8* out)
{
	for (int32 x = 0; x < width; x++, in += 4, out += 4) {
		const uint32 alpha = in[3];
		for (int i = 0; i < 3; i++)
			out[i] = uint8((in[i] * alpha + 127) / 255);
		out[3] = 255;
	}
	return out - size_t(width) * 4;
}

status_t JPEGTranslator::Encode(BitmapReader& bitmap, uint32, BPositionIO* destination)
{
	auto state = std::make_unique<EncodeState>();
	state->destinationBuffer.reset(new (std::nothrow) JOCTET[kDestinationBufferSize]);
	if (state->destinationBuffer == nullptr)
		return B_NO_MEMORY;
	const int32 quality = Quality();
	const bool progressive = Progressive();
	// JPEG has no alpha: a transparent picture is written as it is shown,
	// over black, rather than with whatever colours its transparent
	// pixels hide.
	std::unique_ptr<uint8[]> flattened;
	if (bitmap.HasAlpha()) {
		flattened.reset(new (std::nothrow) uint8[size_t(bitmap.Width()) * 4]);
		if (flattened == nullptr)
			return B_NO_MEMORY;
	}

	jpeg_compress_struct& info = state->info;
	info.err = jpeg_std_error(&state->error.pub);
	state->error.pub.error_exit = errorExit;
	state->error.pub.emit_message = emitMessage;
	state->error.pub.output_message = outputMessage;
	state->destination.status = B_OK;
	if (setjmp(state->error.jump))
		return state->destination.status != B_OK ? state->destination.status : B_ERROR;

	jpeg_create_compress(&info);
	state->created = true;
	state->destination.pub.init_destination = initDestination;
	state->destination.pub.empty_output_buffer = emptyOutputBuffer;
	state->destination.pub.term_destination = termDestination;
	state->destination.stream = destination;
	state->destination.buffer = state->destinationBuffer.get();
	info.dest = &state->destination.pub;

	info.image_width = JDIMENSION(bitmap.Width());
	info.image_height = JDIMENSION(bitmap.Height());
	bool gray = bitmap.ColorSpace() == B_GRAY8;
	info.input_components = gray ? 1 : 4;
	info.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGRX;
	jpeg_set_defaults(&info);
	jpeg_set_quality(&info, quality, TRUE);
	info.dct_method = JDCT_ISLOW;
	if (progressive)
		jpeg_simple_progression(&info);
	jpeg_start_compress(&info, TRUE);
	// Decoders deliver sRGB: the file says so, for readers that assume
	// nothing of an untagged JPEG.
	if (!gray && !ColorTransform::SRGBProfile().empty()) {
		jpeg_write_icc_profile(&info, ColorTransform::SRGBProfile().data(),
			unsigned(ColorTransform::SRGBProfile().size()));
	}
	while (info.next_scanline < info.image_height) {
		int32 y = int32(info.next_scanline);
		const uint8* row = gray || bitmap.ColorSpace() == B_RGB32 ? bitmap.Row(y)
			: flattened != nullptr ? OverBlack(bitmap.RowBGRA(y), bitmap.Width(), flattened.get())
								   : bitmap.RowBGRA(y);
		JSAMPROW rows[1] = {const_cast<JSAMPLE*>(row)};
		jpeg_write_scanlines(&info, rows, 1);
	}
	jpeg_finish_compress(&info);
	return state->destination.status;
}

status_t JPEGTranslator::MakeConfigurationView(BMessage*, BView** outView,
	BRect* outExtent)
{
	BRect frame = settings_frame(outExtent);
	status_t status = SettingsViews::Make(frame, "JPEG images", fSettings,
		{{SettingsControl::kNumber, "quality", "Quality (1-100):"},
			{SettingsControl::kCheckBox, "progressive", "Progressive"}},
		outView);
	if (status == B_OK && outExtent != nullptr)
		*outExtent = frame;
	return status;
}
