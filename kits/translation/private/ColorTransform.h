#ifndef LUMO_COLOR_TRANSFORM_H
#define LUMO_COLOR_TRANSFORM_H

// Turns a decoder's pixels into sRGB (kit-internal, for translators), over
// little-cms 2 with the perceptual intent.
//
// A decoder that finds colour information asks for a transform before its
// rows are reduced to 8 bits, and runs its rows through it:
//
//   auto transform = ColorTransform::ForProfile(icc, size, ColorTransform::kBGRX8);
//   if (transform != nullptr)
//       transform->ConvertRows(rows, stride, rows, stride, width, count);
//
// nullptr means there is nothing to do: the profile describes sRGB, or it
// cannot be used (broken, or another colour space than the pixels), and
// the pixels are shown as they are, as other viewers do. Transforms are
// shared and cached by the profile's bytes, so a folder of pictures from
// one camera builds one; they are immutable and safe to use from several
// threads at once.

#include <cstddef>
#include <memory>
#include <vector>

#include <SupportDefs.h>

class BitmapWriter;
class MatrixShaper;
class WideMatrixShaper;

class ColorTransform {
public:
	// How the pixels lie in memory. The 8-bit RGB layouts are the kit's
	// B_RGB32 and B_RGBA32 (B, G, R, X or A); a transform from one of them
	// writes the same layout, so it may run in place. The others are
	// converted into kBGRX8 (kBGRA8 for those with alpha), or kGray8.
	enum Layout {
		kBGRX8,
		kBGRA8,
		kGray8,
		kCMYK8,
		// Adobe's CMYK JPEGs: 255 means no ink.
		kInvertedCMYK8,
		// 16-bit samples in the machine's byte order, and in big-endian order
		// as PNG stores them.
		kRGB16,
		kRGBA16,
		kRGB16BigEndian,
		kRGBA16BigEndian,
		kCMYK16,
		// Grey becomes kGray8, grey with alpha kBGRA8.
		kGray16,
		kGrayAlpha16,
		kGray16BigEndian,
		kGrayAlpha16BigEndian,
		// CMYK with its alpha sample after the ink, into kBGRA8.
		kCMYKA8,
		kCMYKA16,
	};

	// PNG's cHRM: the white point and the primaries as CIE xy.
	struct Chromaticities {
		double whiteX, whiteY, redX, redY, greenX, greenY, blueX, blueY;
	};

	// An embedded ICC profile; status (when given) is B_OK for a usable
	// profile, sRGB included, B_BAD_DATA for a broken one and B_BAD_VALUE
	// for one of another colour space than the layout's.
	static std::shared_ptr<const ColorTransform>
	ForProfile(const void* profile, size_t size, Layout source, status_t* status = nullptr);
	// PNG's cHRM and gAMA without an ICC profile. gamma is the exponent the
	// file stores (0.45455 for 1/2.2); chromaticities may be null (sRGB's
	// primaries), gamma 0 means sRGB's curve. For grey layouts only the
	// white point and the curve count.
	static std::shared_ptr<const ColorTransform> ForPrimaries(const Chromaticities* chromaticities,
	                                                          double gamma, Layout source);
	// CMYK without a profile of its own: a standard press profile (Debian's
	// Ghostscript default, /usr/share/color/icc/ghostscript/default_cmyk.icc),
	// or nullptr when it is not installed.
	static std::shared_ptr<const ColorTransform> ForStandardCMYK(Layout source);
	// Opens that profile's file and keeps it open, reading nothing: a
	// process about to give up opening files calls it first, and pays for
	// the profile's bytes and the transform only when a picture needs
	// them. False when it is not installed.
	static bool OpenStandardCMYK();

	// An ICC profile of sRGB for encoders to say what their pixels are:
	// version 4, whose parametric curve keeps it near 600 bytes (version 2
	// needs a table of 9 KB, more than a small picture itself). Built once;
	// never freed.
	static const std::vector<uint8>& SRGBProfile();

	~ColorTransform();
	ColorTransform(const ColorTransform&) = delete;
	ColorTransform& operator=(const ColorTransform&) = delete;

	Layout Source() const { return fSource; }
	Layout Target() const { return fTarget; }
	static int32 BytesPerPixel(Layout layout);

	// width pixels of the source layout into the target layout. source may
	// be target when the layouts are the same size.
	void ConvertRow(const void* source, void* target, int32 width) const;
	// rows rows, split over the kits' thread pool (behind its drawing).
	void ConvertRows(const void* source, size_t sourceStride, void* target, size_t targetStride,
	                 int32 width, int32 rows) const;

	// For sources of more than 8 bits, which a BitmapWriter cannot convert
	// in place: rows rows of the source layout, sourceStride bytes apart,
	// become rows [firstRow, firstRow + rows) of out (begun with the target
	// layout's colour space), each marked done. Converted a band at a time
	// over the thread pool; out's status, or B_NO_MEMORY.
	status_t ConvertInto(const void* source, size_t sourceStride, int32 firstRow, int32 rows,
	                     BitmapWriter& out) const;

	// Transforms made since the process started, for tests of the cache.
	static int32 CountBuilt();

private:
	ColorTransform(void* handle, Layout source, Layout target);
	ColorTransform(std::unique_ptr<MatrixShaper> shaper, Layout source);
	ColorTransform(std::unique_ptr<WideMatrixShaper> shaper, Layout source);

	static std::shared_ptr<const ColorTransform> _Build(void* profile, Layout source);

	void* fHandle; // cmsHTRANSFORM, or null with a matrix shaper
	std::unique_ptr<MatrixShaper> fShaper;
	std::unique_ptr<WideMatrixShaper> fWideShaper; // 16-bit RGB and grey
	Layout fSource;
	Layout fTarget;
	// No alpha in the source but a fourth byte in the target: made opaque.
	bool fFillOpaque;
};

#endif
