/*
 * Reads and writes JPEG 2000 pictures by giving openjpeg a stream over a BPositionIO and
 * translating between its planar integer components and packed bitmap rows. Decoding recognises
 * the signature, reads the header, checks sizes before any samples are allocated, decodes, then
 * picks colour and alpha components and a colour conversion before writing row by row. Encoding
 * goes the other way: rows are split into components, compressed losslessly and written through
 * the same callbacks. Stream offsets count from the position where the caller's stream stood, so a
 * picture may begin in the middle of it. The stream keeps a pointer to its StreamState, which must
 * outlive it.
 */
#include "JPEG2000Translator.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include <openjpeg.h>

#include <BitmapReader.h>
#include <BitmapWriter.h>
#include <ColorTransform.h>
#include <DataIO.h>

namespace {

const uint8 kJP2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
const uint8 kJ2KSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};

// The largest component precision openjpeg decodes.
const uint32 kMaxPrecision = 31;
// From about this size on, decoding on several threads pays.
const int64 kThreadedPixels = int64(1) << 20;

// Returns the format code, or 0 when nothing matches or the read fails. Twelve bytes are read for
// both formats, so a bare codestream needs that many too, although its own signature takes only
// four.
uint32 recognize(BPositionIO* source, off_t start)
{
	uint8 head[12];
	if (read_exactly_at(source, start, head, sizeof(head)) != B_OK)
		return 0;
	if (memcmp(head, kJP2Signature, sizeof(kJP2Signature)) == 0)
		return B_JP2_FORMAT;
	if (memcmp(head, kJ2KSignature, sizeof(kJ2KSignature)) == 0)
		return B_J2K_FORMAT;
	return 0;
}

// Takes openjpeg's messages and drops them; failures reach the caller through status codes
// instead.
void quiet(const char*, void*)
{
}

struct CodecDeleter {
	void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
	void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
	void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// The stream openjpeg reads and writes, over a BPositionIO from `start`.
struct StreamState {
	// Borrowed, not owned: the translator's caller keeps the stream.
	BPositionIO* io;
	off_t start;
	off_t position = 0;
	off_t size = 0; // of the data read, or of what was written so far
	// The first failed write is kept here because openjpeg's own result only says that something
	// went wrong.
	status_t error = B_OK;
};

// May return fewer bytes than asked for, and openjpeg then calls again. The end of the data is
// reported as -1, not 0, which is how openjpeg expects it. With size 100 and position 90, a
// request for 64 bytes is cut to 10, and the next call gets -1.
OPJ_SIZE_T readStream(void* buffer, OPJ_SIZE_T count, void* user)
{
	auto* s = static_cast<StreamState*>(user);
	if (s->position >= s->size)
		return OPJ_SIZE_T(-1);
	size_t wanted = size_t(std::min<off_t>(off_t(count), s->size - s->position));
	ssize_t n = s->io->ReadAt(s->start + s->position, buffer, wanted);
	if (n <= 0)
		return OPJ_SIZE_T(-1);
	s->position += n;
	return OPJ_SIZE_T(n);
}

// Repeats until the whole block is out, since WriteAt may take only part of it. A write of zero
// bytes counts as an I/O error, otherwise the loop would never end.
OPJ_SIZE_T writeStream(void* buffer, OPJ_SIZE_T count, void* user)
{
	auto* s = static_cast<StreamState*>(user);
	const auto* bytes = static_cast<const uint8*>(buffer);
	size_t left = count;
	while (left > 0) {
		ssize_t n = s->io->WriteAt(s->start + s->position, bytes, left);
		if (n <= 0) {
			s->error = n < 0 ? status_t(n) : B_IO_ERROR;
			return OPJ_SIZE_T(-1);
		}
		bytes += n;
		left -= size_t(n);
		s->position += n;
	}
	// The furthest byte written, not the current position: after a seek back to fill in a length,
	// the position lies before the end of the file.
	s->size = std::max(s->size, s->position);
	return count;
}

// A skip past the end is allowed when reading; the next readStream then reports the end. Only a
// move before the start is refused, and it leaves the position as it was.
OPJ_OFF_T skipStream(OPJ_OFF_T count, void* user)
{
	auto* s = static_cast<StreamState*>(user);
	if (s->position + count < 0)
		return -1;
	s->position += count;
	return count;
}

OPJ_BOOL seekStream(OPJ_OFF_T position, void* user)
{
	auto* s = static_cast<StreamState*>(user);
	if (position < 0)
		return OPJ_FALSE;
	s->position = position;
	return OPJ_TRUE;
}

// Returns null when openjpeg cannot create the stream. The state is stored by address and not
// freed by the stream, hence the null free function.
StreamPtr makeStream(StreamState& state, bool input)
{
	StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE));
	if (stream == nullptr)
		return stream;
	opj_stream_set_user_data(stream.get(), &state, nullptr);
	if (input) {
		// Openjpeg compares lengths found in the file with what is left of the stream, so
		// state.size must be set before this call.
		opj_stream_set_user_data_length(stream.get(), OPJ_UINT64(state.size));
		opj_stream_set_read_function(stream.get(), readStream);
	} else {
		opj_stream_set_write_function(stream.get(), writeStream);
	}
	opj_stream_set_skip_function(stream.get(), skipStream);
	opj_stream_set_seek_function(stream.get(), seekStream);
	return stream;
}

void silence(opj_codec_t* codec)
{
	opj_set_info_handler(codec, quiet, nullptr);
	opj_set_warning_handler(codec, quiet, nullptr);
	opj_set_error_handler(codec, quiet, nullptr);
}

void useThreads(opj_codec_t* codec)
{
	// hardware_concurrency may return 0 when the count is unknown, so at least one thread is asked
	// for, and at most eight. The result is ignored, as the work can also be done without extra
	// threads.
	if (opj_has_thread_support())
		opj_codec_set_threads(codec, int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)));
}

// A decoder over state's stream, its header read into *outImage.
status_t openDecoder(StreamState& state, uint32 type, bool threads, CodecPtr* outCodec,
                     StreamPtr* outStream, ImagePtr* outImage)
{
	// The old objects go first, so Decode can call this a second time with the same pointers. The
	// caller must set state.position back to 0 before that.
	outImage->reset();
	outStream->reset();
	outCodec->reset(opj_create_decompress(type == B_JP2_FORMAT ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
	*outStream = makeStream(state, true);
	if (*outCodec == nullptr || *outStream == nullptr)
		return B_NO_MEMORY;
	opj_codec_t* codec = outCodec->get();
	silence(codec);
	opj_dparameters_t parameters;
	opj_set_default_decoder_parameters(&parameters);
	if (!opj_setup_decoder(codec, &parameters))
		return B_ILLEGAL_DATA;
	if (threads)
		useThreads(codec);
	opj_image_t* image = nullptr;
	bool read = opj_read_header(outStream->get(), codec, &image);
	// Taken over before the result is looked at, so an image made by a header read that then
	// failed is still freed.
	outImage->reset(image);
	return read ? B_OK : B_ILLEGAL_DATA;
}

// One component's samples as 8-bit values, looked up at full-size pixels.
class Component {
public:
	// Needs a precision of 1 to 31 and non-zero dx and dy, which Decode checks first, or the
	// shifts and divisions here are undefined. The origin is rounded up, as the standard places
	// samples: with x0 = 3 and dx = 2 the first sample is number 2. Signed samples are shifted up
	// by half their range, so -128 on 8 bits becomes 0.
	Component(const opj_image_t& image, const opj_image_comp_t& comp)
	    : fComp(comp), fOriginX((image.x0 + comp.dx - 1) / comp.dx),
	      fOriginY((image.y0 + comp.dy - 1) / comp.dy), fMax((uint64(1) << comp.prec) - 1),
	      fOffset(comp.sgnd ? int64(1) << (comp.prec - 1) : 0)
	{
	}

	// The sample under the picture's pixel (x, y), counted from its origin.
	uint8 At(const opj_image_t& image, uint32 x, uint32 y) const
	{
		uint64 v = _Sample(image, x, y);
		if (fMax == 255)
			return uint8(v);
		// Scales with rounding to nearest. On 10 bits fMax is 1023, and a sample of 512 gives
		// (130560 + 511) / 1023 = 128; on 1 bit, 0 and 1 become 0 and 255.
		return uint8((v * 255 + fMax / 2) / fMax);
	}

	// The same on 16 bits, for conversions that must come before 8.
	uint16 At16(const opj_image_t& image, uint32 x, uint32 y) const
	{
		uint64 v = _Sample(image, x, y);
		if (fMax == 65535)
			return uint16(v);
		return uint16((v * 65535 + fMax / 2) / fMax);
	}

	uint32 Precision() const { return fComp.prec; }

private:
	uint64 _Sample(const opj_image_t& image, uint32 x, uint32 y) const
	{
		// The division repeats one sample over dx pixels. With x0 = 3 and dx = 2, pixel 0 gives 1
		// - 2 = -1, which the clamp turns into 0; pixels 1 and 2 give 0, and pixel 3 gives 1. The
		// clamp also covers components with fewer samples than the picture needs.
		int64 cx = int64((image.x0 + x) / fComp.dx) - fOriginX;
		int64 cy = int64((image.y0 + y) / fComp.dy) - fOriginY;
		cx = std::clamp<int64>(cx, 0, int64(fComp.w) - 1);
		cy = std::clamp<int64>(cy, 0, int64(fComp.h) - 1);
		int64 v = int64(fComp.data[size_t(cy) * fComp.w + size_t(cx)]) + fOffset;
		return uint64(std::clamp<int64>(v, 0, int64(fMax)));
	}

	// Refers into the image's component array, so a Component must be made after the decode and
	// not be used once the image is gone.
	const opj_image_comp_t& fComp;
	int64 fOriginX;
	int64 fOriginY;
	uint64 fMax;
	int64 fOffset;
};

// Rounds to nearest, as the cast drops the fraction: 99.6 becomes 100.1 and then 100. Results
// outside the range stop at 0 or 255 instead of wrapping.
uint8 clamp8(double v)
{
	return uint8(std::clamp(v + 0.5, 0.0, 255.0));
}

} // namespace

JPEG2000Translator::JPEG2000Translator()
    : ImageTranslator(
          "JPEG 2000 images", "JPEG 2000 files and codestreams, with openjpeg", 100,
          {
              {B_JP2_FORMAT, 0, 0.7f, 0.7f, "image/jp2", "JPEG 2000 image"},
              {B_J2K_FORMAT, 0, 0.7f, 0.7f, "image/x-jp2-codestream", "JPEG 2000 codestream"},
          },
          true)
{
	// The lengths are given explicitly because the JP2 signature starts with zero bytes and could
	// not be measured as a string.
	DeclareSignatures({{0, 12, reinterpret_cast<const char*>(kJP2Signature), nullptr},
	                   {0, 4, reinterpret_cast<const char*>(kJ2KSignature), nullptr}});
}

status_t JPEG2000Translator::IdentifyImage(BPositionIO* source, translator_info* outInfo)
{
	uint32 type = recognize(source, source->Position());
	if (type == 0)
		return B_NO_TRANSLATOR;
	FillInfo(outInfo, type);
	return B_OK;
}

status_t JPEG2000Translator::Decode(BPositionIO* source, BPositionIO* destination)
{
	StreamState state{source, source->Position()};
	uint32 type = recognize(source, state.start);
	off_t fileSize = 0;
	if (type == 0 || source->GetSize(&fileSize) != B_OK)
		return B_ILLEGAL_DATA;
	state.size = fileSize - state.start;

	CodecPtr codec;
	StreamPtr stream;
	ImagePtr image;
	if (status_t status = openDecoder(state, type, false, &codec, &stream, &image); status != B_OK)
		return status;
	if (image->x1 <= image->x0 || image->y1 <= image->y0 || image->numcomps == 0)
		return B_ILLEGAL_DATA;
	const uint32 width = image->x1 - image->x0;
	const uint32 height = image->y1 - image->y0;
	// openjpeg holds every component as 32-bit samples: that is what the
	// decode costs, checked before it allocates any.
	if (status_t status = translator_check_size(width, height, 4); status != B_OK)
		return status;
	// Four components, for example, cost 16 bytes for each pixel.
	if (status_t status = translator_check_size(width, height, int64(image->numcomps) * 4);
	    status != B_OK)
		return status;
	// openjpeg takes its threads before it reads the header, and starting
	// them costs more than a small picture takes to decode: only a big
	// picture's header is read a second time, with threads.
	if (int64(width) * height >= kThreadedPixels && opj_has_thread_support()) {
		const uint32 components = image->numcomps;
		// The first header read moved the position, and the new stream has to start at the
		// signature again.
		state.position = 0;
		if (status_t status = openDecoder(state, type, true, &codec, &stream, &image);
		    status != B_OK)
			return status;
		// The size checks above were made on the first header, so the second one must agree with
		// it for them to still hold.
		if (image->x1 - image->x0 != width || image->y1 - image->y0 != height ||
		    image->numcomps != components)
			return B_ILLEGAL_DATA;
	}
	// Checked before the decode, and again after it, because the decode may replace the components
	// and their precision.
	for (uint32 i = 0; i < image->numcomps; i++) {
		const opj_image_comp_t& comp = image->comps[i];
		if (comp.prec == 0 || comp.prec > kMaxPrecision || comp.dx == 0 || comp.dy == 0)
			return B_ILLEGAL_DATA;
	}

	if (!opj_decode(codec.get(), stream.get(), image.get()) ||
	    !opj_end_decompress(codec.get(), stream.get()))
		return B_ILLEGAL_DATA;
	// The components the decode made (a palette expands one into three).
	const uint32 count = image->numcomps;
	if (count == 0)
		return B_ILLEGAL_DATA;
	for (uint32 i = 0; i < count; i++) {
		const opj_image_comp_t& comp = image->comps[i];
		if (comp.data == nullptr || comp.w == 0 || comp.h == 0 || comp.prec == 0 ||
		    comp.prec > kMaxPrecision || comp.dx == 0 || comp.dy == 0)
			return B_ILLEGAL_DATA;
	}

	// Which component is alpha: the one the file marks, else none.
	int alpha = -1;
	// If several components are marked, the last one wins.
	for (uint32 i = 0; i < count; i++) {
		if (image->comps[i].alpha != 0)
			alpha = int(i);
	}
	// Ink is CMYK by its enumerated colour space or by its ICC profile
	// (openjpeg then knows no colour space).
	const bool cmykProfile = image->icc_profile_buf != nullptr && image->icc_profile_len >= 20 &&
	                         memcmp(image->icc_profile_buf + 16, "CMYK", 4) == 0;
	// The ink paths read four components, so a picture that claims CMYK with fewer is handled as
	// colour or grey.
	const bool cmyk = (image->color_space == OPJ_CLRSPC_CMYK || cmykProfile) && count >= 4;
	// Without ink there are three colours or one. Four components with alpha marked leave three;
	// two components leave one, and an unmarked second one is then taken as alpha. Four unmarked
	// components that are not CMYK also give three, and the fourth is not used.
	const uint32 colorCount = cmyk ? 4 : (alpha >= 0 ? count - 1 : count) >= 3 ? 3 : 1;
	if (alpha < 0 && count == 2)
		alpha = 1;
	// e-YCC extends sYCC's range; openjpeg hands both over as the same
	// three components.
	const bool ycc = colorCount == 3 && !cmyk &&
	                 (image->color_space == OPJ_CLRSPC_SYCC || image->color_space == OPJ_CLRSPC_EYCC);
	// Colour components in order, skipping the alpha one.
	int order[4] = {0, 1, 2, 3};
	// With alpha as component 0 of four, the order becomes 1, 2, 3.
	for (uint32 c = 0, i = 0; c < colorCount && i < count; i++) {
		if (int(i) != alpha)
			order[c++] = int(i);
	}
	// Grey with alpha also becomes B_RGBA32, with the grey value repeated in the three colour
	// bytes.
	const color_space space = alpha >= 0 ? B_RGBA32 : colorCount == 1 ? B_GRAY8 : B_RGB32;

	std::vector<Component> components;
	components.reserve(count);
	for (uint32 i = 0; i < count; i++)
		components.emplace_back(*image, image->comps[i]);

	// The colr box's ICC profile (openjpeg hands CIELab's parameters over in
	// the same place, with no length: those are left alone). CMYK without
	// one goes through the standard press profile, as other formats' do.
	const uint8* profile = image->icc_profile_len > 0 ? image->icc_profile_buf : nullptr;
	const size_t profileSize = profile != nullptr ? image->icc_profile_len : 0;
	uint32 precision = 0;
	for (uint32 c = 0; c < colorCount; c++)
		precision = std::max(precision, components[size_t(order[c])].Precision());
	// Samples of more than 8 bits are converted from 16, before they lose
	// the precision a wide space needs.
	std::shared_ptr<const ColorTransform> wide;
	// YCC is left out because the 16-bit path hands its samples to the profile as RGB, without the
	// matrix applied further down.
	if (profile != nullptr && colorCount == 3 && !ycc && !cmyk && precision > 8) {
		wide = ColorTransform::ForProfile(profile, profileSize,
		                                  alpha >= 0 ? ColorTransform::kRGBA16 : ColorTransform::kRGB16);
	}
	std::shared_ptr<const ColorTransform> transform;
	// The four bytes of a pixel are all taken by C, M, Y and K while it waits for conversion, so
	// there is no room for alpha. CMYK with alpha goes through the plain arithmetic in the pixel
	// loop.
	const bool ink = cmyk && alpha < 0;
	// When the wide transform exists this one stays null, so the writer does not convert the same
	// pixels twice.
	if (wide == nullptr && !(cmyk && !ink)) {
		const ColorTransform::Layout layout = ink                 ? ColorTransform::kCMYK8
		                                      : space == B_GRAY8  ? ColorTransform::kGray8
		                                      : space == B_RGBA32 ? ColorTransform::kBGRA8
		                                                          : ColorTransform::kBGRX8;
		// A profile that yields no transform is not an error: ink falls back to the standard
		// profile, and other pictures keep their sample values.
		if (profile != nullptr)
			transform = ColorTransform::ForProfile(profile, profileSize, layout);
		if (transform == nullptr && ink)
			transform = ColorTransform::ForStandardCMYK(layout);
	}
	// Ink is written as it is into the rows and becomes sRGB there.
	const bool inkRows = ink && transform != nullptr;
	std::unique_ptr<uint16[]> wideRow;
	if (wide != nullptr) {
		// Room for four samples per pixel, although pictures without alpha use three.
		wideRow.reset(new (std::nothrow) uint16[size_t(width) * 4]);
		if (wideRow == nullptr)
			return B_NO_MEMORY;
	}

	BitmapWriter writer(destination);
	if (status_t status = writer.Begin(width, height, space); status != B_OK)
		return status;
	if (status_t status = writer.SetColorTransform(transform); status != B_OK)
		return status;
	for (uint32 y = 0; y < height; y++) {
		uint8* out = writer.Row(int32(y));
		if (wide != nullptr) {
			uint16* samples = wideRow.get();
			for (uint32 x = 0; x < width; x++) {
				for (uint32 c = 0; c < 3; c++)
					*samples++ = components[size_t(order[c])].At16(*image, x, y);
				if (alpha >= 0)
					*samples++ = components[size_t(alpha)].At16(*image, x, y);
			}
			wide->ConvertRow(wideRow.get(), out, int32(width));
			if (status_t status = writer.RowDone(int32(y)); status != B_OK)
				return status;
			continue;
		}
		for (uint32 x = 0; x < width; x++) {
			uint8 v[4];
			for (uint32 c = 0; c < colorCount; c++)
				v[c] = components[size_t(order[c])].At(*image, x, y);
			uint8 r, g, b;
			if (inkRows) {
				memcpy(out + size_t(x) * 4, v, 4);
				continue;
			}
			if (colorCount == 1) {
				r = g = b = v[0];
			} else if (cmyk) {
				// Ink counts up to full cover, so each colour is what the ink leaves, darkened by
				// black. Without cyan and with K at 128, k is 127 and red is 255 * 127 / 255 =
				// 127; K at 255 gives black whatever the rest.
				int k = 255 - v[3];
				r = uint8((255 - v[0]) * k / 255);
				g = uint8((255 - v[1]) * k / 255);
				b = uint8((255 - v[2]) * k / 255);
			} else if (ycc) {
				// Chroma is centred on 128, where it adds nothing and the result is plain grey.
				// Signed chroma fits as well, because Component has already moved its zero to the
				// middle of the range.
				double cb = v[1] - 128.0, cr = v[2] - 128.0;
				r = clamp8(v[0] + 1.402 * cr);
				g = clamp8(v[0] - 0.344136 * cb - 0.714136 * cr);
				b = clamp8(v[0] + 1.772 * cb);
			} else {
				r = v[0];
				g = v[1];
				b = v[2];
			}
			if (space == B_GRAY8) {
				out[x] = r;
				continue;
			}
			uint8* p = out + size_t(x) * 4;
			p[0] = b;
			p[1] = g;
			p[2] = r;
			p[3] = alpha >= 0 ? components[size_t(alpha)].At(*image, x, y) : 255;
		}
		if (status_t status = writer.RowDone(int32(y)); status != B_OK)
			return status;
	}
	return writer.Finish();
}

status_t JPEG2000Translator::Encode(BitmapReader& bitmap, uint32 type, BPositionIO* destination)
{
	const uint32 width = uint32(bitmap.Width());
	const uint32 height = uint32(bitmap.Height());
	const bool gray = bitmap.ColorSpace() == B_GRAY8;
	const uint32 count = gray ? 1 : bitmap.HasAlpha() ? 4 : 3;
	// Measures openjpeg's 32-bit samples, which take four times the space of the 8-bit bitmap
	// channels.
	if (status_t status = translator_check_size(width, height, int64(count) * 4); status != B_OK)
		return status;

	opj_image_cmptparm_t parameters[4] = {};
	for (uint32 i = 0; i < count; i++) {
		parameters[i].dx = parameters[i].dy = 1;
		parameters[i].w = width;
		parameters[i].h = height;
		parameters[i].prec = 8;
	}
	ImagePtr image(opj_image_create(count, parameters, gray ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
	if (image == nullptr)
		return B_NO_MEMORY;
	// opj_image_create leaves the picture's far corner at zero, and the encoder takes the
	// picture's area from it.
	image->x1 = width;
	image->y1 = height;
	// In a JP2 file this mark tells a reader, Decode included, that the fourth component is not a
	// colour.
	if (count == 4)
		image->comps[3].alpha = 1;
	for (uint32 y = 0; y < height; y++) {
		// Widened before the multiplication, which could overflow 32 bits in a large picture.
		size_t at = size_t(y) * width;
		if (gray) {
			const uint8* in = bitmap.Row(int32(y));
			for (uint32 x = 0; x < width; x++)
				image->comps[0].data[at + x] = in[x];
			continue;
		}
		const uint8* in = bitmap.RowBGRA(int32(y));
		for (uint32 x = 0; x < width; x++, in += 4) {
			image->comps[0].data[at + x] = in[2];
			image->comps[1].data[at + x] = in[1];
			image->comps[2].data[at + x] = in[0];
			if (count == 4)
				image->comps[3].data[at + x] = in[3];
		}
	}

	opj_cparameters_t settings;
	opj_set_default_encoder_parameters(&settings);
	// Lossless: one layer, the reversible wavelet, no rate limit.
	settings.tcp_numlayers = 1;
	settings.tcp_rates[0] = 0;
	settings.cp_disto_alloc = 1;
	settings.irreversible = 0;
	// The colour transform works across the first three components, so grey has to leave it off.
	settings.tcp_mct = count >= 3 ? 1 : 0;
	// Each resolution halves the picture; a small one has room for fewer.
	int resolutions = 1;
	// With a shorter side of 10 the shifts give 5, 2, 1 and then 0, so it stops at 4 resolutions.
	// A side of 1 keeps a single one, and from 32 pixels on all six are used.
	while (resolutions < 6 && (std::min(width, height) >> resolutions) > 0)
		resolutions++;
	settings.numresolution = resolutions;

	CodecPtr codec(opj_create_compress(type == B_J2K_FORMAT ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
	if (codec == nullptr)
		return B_NO_MEMORY;
	silence(codec.get());
	if (!opj_setup_encoder(codec.get(), &settings, image.get()))
		return B_ERROR;
	useThreads(codec.get());

	StreamState state{destination, destination->Position()};
	StreamPtr stream = makeStream(state, false);
	if (stream == nullptr)
		return B_NO_MEMORY;
	bool ok = opj_start_compress(codec.get(), image.get(), stream.get()) &&
	          opj_encode(codec.get(), stream.get()) && opj_end_compress(codec.get(), stream.get());
	// The stream flushes what it holds when it goes.
	stream.reset();
	// Looked at only after the stream is gone, because its last bytes may fail to be written even
	// when the encoding went well. The stored error comes before the general one as it names the
	// cause.
	if (state.error != B_OK)
		return state.error;
	if (!ok)
		return B_ERROR;
	// The callbacks write with WriteAt, which does not move the stream's own position, so it is
	// set behind the picture here.
	destination->Seek(state.start + state.size, SEEK_SET);
	return B_OK;
}
