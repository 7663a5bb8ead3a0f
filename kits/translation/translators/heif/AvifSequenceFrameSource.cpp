/*
 * Plays an AVIF image sequence by decoding its AV1 samples in turn with dav1d and converting each
 * picture to opaque B_RGBA32. Open checks the brand, reads the sample table and sets up the
 * decoder and canvas before any frame is asked for. NextFrame then passes the sample at fNext
 * through _Decode and _Paint, and moves on when both succeed. Samples must go in file table order,
 * since AV1 frames may build on earlier ones held in the decoder. Rewind therefore flushes the
 * decoder as well as resetting fNext.
 */
#include "AvifSequenceFrameSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <dav1d/dav1d.h>

#include <Bitmap.h>
#include <DataIO.h>
#include <TranslatorFormats.h>

namespace {

// The brands of the file type box: at 8 the major one, then from 16 the
// compatible ones.
bool has_brand(BPositionIO* source, const char* brand)
{
	uint8 header[64];
	ssize_t got = source->ReadAt(0, header, sizeof(header));
	if (got < 16 || memcmp(header + 4, "ftyp", 4) != 0)
		return false;
	uint32 size =
	    uint32(header[0]) << 24 | uint32(header[1]) << 16 | uint32(header[2]) << 8 | header[3];
	// Looks no further than the box or the 64 bytes read, which leaves room for 12 compatible
	// brands.
	size_t end = std::min<size_t>(size, size_t(got));
	// The step from 8 to 16 passes over the minor version at 12, which is no brand. A box of 28
	// bytes is searched at 8, 16, 20 and 24.
	for (size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
		if (memcmp(header + at, brand, 4) == 0)
			return true;
	}
	return false;
}

// YUV to R'G'B' as the matrix coefficients say (BT.601 when they say
// nothing, as for the still picture), for each sample's range.
struct Matrix {
	bool identity = false;
	// Weights of red and blue in luma; green has the rest, so the three add up to 1.
	float kr = 0.299f, kb = 0.114f;
};

Matrix matrix_for(const Dav1dSequenceHeader* header)
{
	Matrix m;
	switch (header != nullptr ? header->mtrx : DAV1D_MC_UNKNOWN) {
		case DAV1D_MC_IDENTITY:
			m.identity = true;
			break;
		case DAV1D_MC_BT709:
			m.kr = 0.2126f;
			m.kb = 0.0722f;
			break;
		case DAV1D_MC_BT2020_NCL:
		case DAV1D_MC_BT2020_CL:
			m.kr = 0.2627f;
			m.kb = 0.0593f;
			break;
		default:
			break;
	}
	return m;
}

uint8 to8(float value)
{
	// Adding a half rounds to the nearest step, so 0.5 gives 128. The clamp comes before the cast
	// because a float outside the range of uint8 has no defined conversion.
	return uint8(std::clamp(value * 255.0f + 0.5f, 0.0f, 255.0f));
}

} // namespace

AvifSequenceFrameSource::~AvifSequenceFrameSource()
{
	// Null when Open gave up before the decoder was made.
	if (fDecoder != nullptr)
		dav1d_close(&fDecoder);
}

status_t AvifSequenceFrameSource::Open(BPositionIO* source, FrameSource** outFrames)
{
	*outFrames = nullptr;
	// Owns the source from here on, so each early return deletes it; on success it moves into the
	// frame source.
	std::unique_ptr<BPositionIO> file(source);
	if (!has_brand(file.get(), "avis"))
		return B_NO_TRANSLATOR;
	std::unique_ptr<AvifSequenceFrameSource> frames(new (std::nothrow) AvifSequenceFrameSource);
	if (frames == nullptr)
		return B_NO_MEMORY;
	if (status_t status = frames->fTable.Read(file.get(), "av01"); status != B_OK)
		return status;
	// A single sample is a still picture, not an animation.
	if (frames->fTable.Samples().size() < 2)
		return B_NO_TRANSLATOR;
	uint32 width = frames->fTable.Width();
	uint32 height = frames->fTable.Height();
	// dav1d keeps up to eight reference frames besides the canvas.
	if (status_t status = translator_check_size(width, height, 4 * 10); status != B_OK)
		return status;

	Dav1dSettings settings;
	dav1d_default_settings(&settings);
	settings.n_threads = 2;
	// One frame in, one frame out: a session is asked for frames in turn.
	settings.max_frame_delay = 1;
	// Counted in pixels: dav1d refuses a frame larger than the size the table gave, such as more
	// than 307200 for 640 by 480.
	settings.frame_size_limit = width * height;
	settings.logger.callback = nullptr;
	if (dav1d_open(&frames->fDecoder, &settings) != 0)
		return B_NO_MEMORY;
	frames->fCanvas.reset(new (std::nothrow)
	                          BBitmap(BRect(0, 0, float(width) - 1, float(height) - 1), B_RGBA32));
	if (frames->fCanvas == nullptr || frames->fCanvas->InitCheck() != B_OK)
		return B_NO_MEMORY;
	frames->fSource = std::move(file);
	*outFrames = frames.release();
	return B_OK;
}

// On B_OK the caller owns a reference to the picture and must release it with dav1d_picture_unref.
status_t AvifSequenceFrameSource::_Decode(const IsoSampleTable::Sample& sample,
                                          Dav1dPicture* picture)
{
	// Each sample is one temporal unit: it holds one frame to show (and
	// the sequence header where the stream may be entered).
	Dav1dData data{};
	uint8* bytes = dav1d_data_create(&data, sample.size);
	if (bytes == nullptr)
		return B_NO_MEMORY;
	if (fSource->ReadAt(off_t(sample.offset), bytes, sample.size) != ssize_t(sample.size)) {
		dav1d_data_unref(&data);
		return B_ILLEGAL_DATA;
	}
	memset(picture, 0, sizeof(*picture));
	int got = DAV1D_ERR(EAGAIN);
	// With one frame of delay, what dav1d takes in comes out at once;
	// data it could not take yet goes in once the picture is out.
	for (int round = 0; round < 4 && got == DAV1D_ERR(EAGAIN); round++) {
		if (data.sz > 0) {
			int sent = dav1d_send_data(fDecoder, &data);
			if (sent < 0 && sent != DAV1D_ERR(EAGAIN))
				break;
		}
		got = dav1d_get_picture(fDecoder, picture);
	}
	// Whatever dav1d did not take still belongs to this method.
	if (data.sz > 0)
		dav1d_data_unref(&data);
	return got == 0 ? B_OK : B_ILLEGAL_DATA;
}

status_t AvifSequenceFrameSource::_Paint(const Dav1dPicture& picture)
{
	const int32 width = fCanvas->Bounds().IntegerWidth() + 1;
	const int32 height = fCanvas->Bounds().IntegerHeight() + 1;
	// The loops below index the planes by the canvas size, so a picture of another size must not
	// get through.
	if (picture.p.w != width || picture.p.h != height || picture.data[0] == nullptr ||
	    (picture.p.bpc != 8 && picture.p.bpc != 10 && picture.p.bpc != 12))
		return B_ILLEGAL_DATA;
	const bool mono = picture.p.layout == DAV1D_PIXEL_LAYOUT_I400;
	// A shift of 1 halves a coordinate: 4:2:0 shares a chroma sample among 2 by 2 pixels, 4:2:2
	// between two side by side, and 4:4:4 has one for each pixel.
	const int ssx =
	    picture.p.layout == DAV1D_PIXEL_LAYOUT_I420 || picture.p.layout == DAV1D_PIXEL_LAYOUT_I422
	        ? 1
	        : 0;
	const int ssy = picture.p.layout == DAV1D_PIXEL_LAYOUT_I420 ? 1 : 0;
	const bool wide = picture.p.bpc > 8;
	const float top = float((1 << picture.p.bpc) - 1);
	// Limits given for 8 bits are scaled to the depth: with 10 bits this is 4, so black at 16
	// becomes 64 and white at 235 becomes 940.
	const float scale = float(1 << (picture.p.bpc - 8));
	const bool full = picture.seq_hdr != nullptr && picture.seq_hdr->color_range != 0;
	const Matrix m = matrix_for(picture.seq_hdr);
	auto sample = [&](int plane, int32 x, int32 y) -> float {
		// Strides are in bytes even for 16-bit samples, so the row is found before the cast. Both
		// chroma planes share the second stride.
		const uint8* row = static_cast<const uint8*>(picture.data[plane]) +
		                   ptrdiff_t(y) * picture.stride[plane == 0 ? 0 : 1];
		return wide ? float(reinterpret_cast<const uint16*>(row)[x]) : float(row[x]);
	};
	uint8* bits = static_cast<uint8*>(fCanvas->WritableBits());
	for (int32 y = 0; y < height; y++) {
		uint8* out = bits + size_t(y) * fCanvas->BytesPerRow();
		for (int32 x = 0; x < width; x++, out += 4) {
			float luma = sample(0, x, y);
			// A monochrome picture has no chroma planes, so they must not be read. Zero u and v
			// then give equal red, green and blue.
			float cb = mono ? 0 : sample(1, x >> ssx, y >> ssy);
			float cr = mono ? 0 : sample(2, x >> ssx, y >> ssy);
			float yn, u, v;
			if (full) {
				yn = luma / top;
				u = mono ? 0 : (cb - 128 * scale) / top;
				v = mono ? 0 : (cr - 128 * scale) / top;
			} else {
				// Limited range puts luma on 219 steps above 16 and chroma on 224 steps around
				// 128: an 8-bit luma of 235 gives 1, a chroma of 240 gives 0.5.
				yn = (luma - 16 * scale) / (219 * scale);
				u = mono ? 0 : (cb - 128 * scale) / (224 * scale);
				v = mono ? 0 : (cr - 128 * scale) / (224 * scale);
			}
			float r, g, b;
			if (m.identity && !mono) {
				// G, B, R in the Y, U, V planes.
				g = full ? luma / top : yn;
				b = full ? cb / top : (cb - 16 * scale) / (219 * scale);
				r = full ? cr / top : (cr - 16 * scale) / (219 * scale);
			} else {
				// With the default weights the factors are 1.402 for red and 1.772 for blue. Green
				// comes last, solved from luma being the weighted sum of all three, so it needs r
				// and b before they are clamped.
				r = yn + 2 * (1 - m.kr) * v;
				b = yn + 2 * (1 - m.kb) * u;
				g = (yn - m.kr * r - m.kb * b) / (1 - m.kr - m.kb);
			}
			out[0] = to8(b);
			out[1] = to8(g);
			out[2] = to8(r);
			out[3] = 255;
		}
	}
	return B_OK;
}

status_t AvifSequenceFrameSource::NextFrame(const BBitmap** outFrame, bigtime_t* outDelay)
{
	*outFrame = nullptr;
	*outDelay = 0;
	if (fNext >= fTable.Samples().size())
		return B_ENTRY_NOT_FOUND;
	const IsoSampleTable::Sample& sample = fTable.Samples()[fNext];
	Dav1dPicture picture;
	status_t status = _Decode(sample, &picture);
	if (status != B_OK)
		return status;
	status = _Paint(picture);
	// Released before the status is looked at, so a failed paint does not leak the picture.
	dav1d_picture_unref(&picture);
	if (status != B_OK)
		return status;
	// Moves on after success alone. The canvas handed out is the same each time, so the next call
	// paints over this frame.
	fNext++;
	*outFrame = fCanvas.get();
	*outDelay = sample.duration;
	return B_OK;
}

status_t AvifSequenceFrameSource::Rewind()
{
	// Drops the pictures and references the decoder still holds, so that the first sample is not
	// decoded against the end of the last pass.
	dav1d_flush(fDecoder);
	fNext = 0;
	return B_OK;
}
