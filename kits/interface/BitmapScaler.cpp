#include "BitmapScaler.h"

#if defined(__GNUC__) && !defined(__clang__)
// The filter loops are plain C++ written for the vectoriser.
#pragma GCC optimize("O3")
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <Bitmap.h>

#include "ColorConversion.h"
#include "ThreadPool.h"

namespace {

constexpr int32 kWeightBits = 12;
constexpr int32 kWeightOne = 1 << kWeightBits;
// Bigger destinations are drawn clip by clip and not kept.
constexpr int64 kMaxRenditionPixels = int64(4096) * 4096;

inline uint8 div255(uint32 v)
{
	v += 128;
	return static_cast<uint8>((v + (v >> 8)) >> 8);
}

// Which source pixels make each destination pixel along one axis, and with
// what weight (out of kWeightOne).
struct AxisMap {
	int32 first = 0;             // first destination pixel mapped
	std::vector<int32> tapStart; // per destination pixel, into `index' and `weight'
	std::vector<int32> index;
	std::vector<int32> weight;
	int32 lowest = 0, highest = -1; // source pixels used

	int32 Taps(int32 i) const { return tapStart[i - first + 1] - tapStart[i - first]; }
	int32 Start(int32 i) const { return tapStart[i - first]; }
};

// Destination pixels [from, to) of `outSize' that together show the source
// span [start, start + length) of an axis `size' pixels long. The weights of
// a pixel depend on its place in the whole destination only.
AxisMap map_axis(double start, double length, int32 size, int32 outSize, int32 from, int32 to)
{
	AxisMap map;
	map.first = from;
	map.tapStart.reserve(to - from + 1);
	const double step = length / outSize;
	const int32 lo = std::clamp(static_cast<int32>(std::floor(start)), 0, size - 1);
	const int32 hi = std::clamp(static_cast<int32>(std::ceil(start + length)) - 1, lo, size - 1);
	map.lowest = INT32_MAX;
	map.highest = INT32_MIN;
	std::vector<double> w;
	std::vector<int32> idx;
	for (int32 i = from; i < to; i++) {
		w.clear();
		idx.clear();
		if (step > 1.0) {
			// Area averaging: each source pixel weighs what it covers.
			double a = start + i * step;
			double b = a + step;
			int32 j0 = std::max(static_cast<int32>(std::floor(a)), lo);
			int32 j1 = std::min(static_cast<int32>(std::ceil(b)) - 1, hi);
			for (int32 j = j0; j <= j1; j++) {
				double cover = std::min(b, j + 1.0) - std::max(a, double(j));
				if (cover > 0) {
					idx.push_back(j);
					w.push_back(cover);
				}
			}
			if (idx.empty()) {
				idx.push_back(std::clamp(static_cast<int32>(a), lo, hi));
				w.push_back(1);
			}
		} else {
			// Bilinear between the two nearest pixel centres.
			double c = start + (i + 0.5) * step - 0.5;
			int32 j0 = static_cast<int32>(std::floor(c));
			double t = c - j0;
			int32 a = std::clamp(j0, lo, hi), b = std::clamp(j0 + 1, lo, hi);
			if (a == b || t <= 0) {
				idx.push_back(a);
				w.push_back(1);
			} else {
				idx.push_back(a);
				w.push_back(1 - t);
				idx.push_back(b);
				w.push_back(t);
			}
		}
		double total = 0;
		for (double v : w)
			total += v;
		map.tapStart.push_back(static_cast<int32>(map.index.size()));
		int32 sum = 0, largest = 0;
		for (size_t k = 0; k < w.size(); k++) {
			int32 q = static_cast<int32>(std::lround(w[k] / total * kWeightOne));
			map.index.push_back(idx[k]);
			map.weight.push_back(q);
			sum += q;
			if (q > map.weight[map.tapStart.back() + largest])
				largest = static_cast<int32>(k);
		}
		// Rounded weights must still add up to one, or flat colours drift.
		map.weight[map.tapStart.back() + largest] += kWeightOne - sum;
		map.lowest = std::min(map.lowest, idx.front());
		map.highest = std::max(map.highest, idx.back());
	}
	map.tapStart.push_back(static_cast<int32>(map.index.size()));
	return map;
}

struct RowScratch {
	std::vector<uint32> sum;
	std::vector<int16> row;
};

// Computes destination row `row' over the mapped columns into out (B, G,
// R, A; premultiplied when alpha, else A = 255). The taps of an axis map
// are always neighbouring source pixels.
void render_row(const ScaledPixels& level, const AxisMap& xs, const AxisMap& ys, int32 row,
                int32 colFrom, int32 colTo, bool alpha, uint8* out, RowScratch& scratch)
{
	const int32 lo = xs.lowest;
	const int32 n = (xs.highest - lo + 1) * 4;
	scratch.sum.resize(n);
	scratch.row.resize(n);
	uint32* s = scratch.sum.data();
	int16* v = scratch.row.data();

	// The source rows weighed together, then kept as 15-bit values (the
	// colour times 128) so the columns can be weighed in 16-bit lanes.
	const int32 taps = ys.Taps(row);
	const int32 start = ys.Start(row);
	for (int32 k = 0; k < taps; k++) {
		const uint8* src = level.bits + int64(ys.index[start + k]) * level.bytesPerRow + lo * 4;
		const uint32 w = ys.weight[start + k];
		if (k == 0) {
			for (int32 e = 0; e < n; e++)
				s[e] = w * src[e];
		} else {
			for (int32 e = 0; e < n; e++)
				s[e] += w * src[e];
		}
	}
	constexpr int32 kRowShift = kWeightBits - 7;
	for (int32 e = 0; e < n; e++)
		v[e] = static_cast<int16>((s[e] + (1u << (kRowShift - 1))) >> kRowShift);

	constexpr int32 kShift = kWeightBits + 7;
	constexpr int32 kRound = 1 << (kShift - 1);
	for (int32 x = colFrom; x < colTo; x++, out += 4) {
		const int32 t0 = xs.Start(x);
		const int32 count = xs.Taps(x);
		const int16* p = v + (xs.index[t0] - lo) * 4;
		const int32* w = xs.weight.data() + t0;
		int32 c[4];
#ifdef __SSE2__
		// Two neighbouring pixels at a time: their channels interleaved
		// and weighed pairwise.
		__m128i acc = _mm_set1_epi32(kRound);
		int32 k = 0;
		for (; k + 2 <= count; k += 2, p += 8) {
			__m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
			__m128i pairs = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));
			__m128i weights = _mm_set1_epi32((w[k + 1] << 16) | w[k]);
			acc = _mm_add_epi32(acc, _mm_madd_epi16(pairs, weights));
		}
		if (k < count) {
			__m128i one = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
			__m128i pairs = _mm_unpacklo_epi16(one, _mm_setzero_si128());
			acc = _mm_add_epi32(acc, _mm_madd_epi16(pairs, _mm_set1_epi32(w[k])));
		}
		acc = _mm_srai_epi32(acc, kShift);
		_mm_storeu_si128(reinterpret_cast<__m128i*>(c), acc);
#else
		for (int32 ch = 0; ch < 4; ch++)
			c[ch] = kRound;
		for (int32 k = 0; k < count; k++, p += 4) {
			for (int32 ch = 0; ch < 4; ch++)
				c[ch] += w[k] * p[ch];
		}
		for (int32 ch = 0; ch < 4; ch++)
			c[ch] >>= kShift;
#endif
		const int32 a = alpha ? std::clamp(c[3], 0, 255) : 255;
		out[0] = static_cast<uint8>(std::clamp(c[0], 0, a));
		out[1] = static_cast<uint8>(std::clamp(c[1], 0, a));
		out[2] = static_cast<uint8>(std::clamp(c[2], 0, a));
		out[3] = static_cast<uint8>(a);
	}
}

// One 2 x 2 averaging pass; an odd last column or row averages with
// itself.
ScaledPixels halve(const ScaledPixels& from)
{
	ScaledPixels to;
	to.width = (from.width + 1) / 2;
	to.height = (from.height + 1) / 2;
	to.bytesPerRow = to.width * 4;
	to.buffer = PixelBuffer::Allocate(size_t(to.bytesPerRow) * to.height, false);
	if (to.buffer == nullptr)
		return ScaledPixels();
	to.bits = to.buffer->Data();
	uint8* dstBits = to.buffer->Data();
	const int32 pairs = from.width / 2;

	ThreadPool::Default().ParallelForEach(to.height, 8, [&](int32 begin, int32 end) {
		for (int32 y = begin; y < end; y++) {
			const uint8* r0 = from.bits + int64(2 * y) * from.bytesPerRow;
			const uint8* r1 = 2 * y + 1 < from.height ? r0 + from.bytesPerRow : r0;
			uint8* d = dstBits + int64(y) * to.bytesPerRow;
			int32 x = 0;
#ifdef __SSE2__
			const __m128i zero = _mm_setzero_si128();
			const __m128i two = _mm_set1_epi16(2);
			for (; x + 2 <= pairs; x += 2) {
				__m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x * 8));
				__m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x * 8));
				__m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
				__m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
				__m128i s = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
				s = _mm_srli_epi16(_mm_add_epi16(s, two), 2);
				_mm_storel_epi64(reinterpret_cast<__m128i*>(d + x * 4), _mm_packus_epi16(s, s));
			}
#endif
			for (; x < pairs; x++) {
				const uint8* a = r0 + x * 8;
				const uint8* b = r1 + x * 8;
				for (int32 c = 0; c < 4; c++)
					d[x * 4 + c] = static_cast<uint8>((a[c] + a[c + 4] + b[c] + b[c + 4] + 2) >> 2);
			}
			if (from.width & 1) {
				const uint8* a = r0 + pairs * 8;
				const uint8* b = r1 + pairs * 8;
				for (int32 c = 0; c < 4; c++)
					d[pairs * 4 + c] = static_cast<uint8>((2 * a[c] + 2 * b[c] + 2) >> 2);
			}
		}
	});
	return to;
}

// The picture itself as level 0.
bool make_base(const BBitmap* bitmap, BitmapScaleCache& cache)
{
	ScaledPixels base;
	base.width = bitmap->Width();
	base.height = bitmap->Height();
	const color_space space = bitmap->ColorSpace();
	if (space == B_RGB32) {
		// The bitmap's own pixels, looked up again at every draw (see
		// draw_bitmap_scaled), so the cache never keeps a buffer alive that
		// the bitmap has let go of.
		base.bits = static_cast<const uint8*>(bitmap->Bits());
		base.bytesPerRow = bitmap->BytesPerRow();
		cache.alpha = false;
	} else {
		if (!can_convert_color_space(space))
			return false;
		base.bytesPerRow = base.width * 4;
		base.buffer = PixelBuffer::Allocate(size_t(base.bytesPerRow) * base.height, false);
		if (base.buffer == nullptr)
			return false;
		base.bits = base.buffer->Data();
		uint8* dst = base.buffer->Data();
		const uint8* src = static_cast<const uint8*>(bitmap->Bits());
		const int32 srcBpr = bitmap->BytesPerRow();
		const bool alpha =
		    space == B_RGBA32 || space == B_RGBA32_BIG || space == B_RGBA15 || space == B_CMAP8;
		cache.alpha = alpha;
		ThreadPool::Default().ParallelForEach(base.height, 16, [&](int32 begin, int32 end) {
			for (int32 y = begin; y < end; y++) {
				uint8* row = dst + int64(y) * base.bytesPerRow;
				convert_row_to_bgra(src + int64(y) * srcBpr, space, 0, base.width, row);
				if (!alpha)
					continue;
				for (int32 x = 0; x < base.width; x++, row += 4) {
					uint32 a = row[3];
					row[0] = div255(row[0] * a);
					row[1] = div255(row[1] * a);
					row[2] = div255(row[2] * a);
				}
			}
		});
	}
	cache.levels.clear();
	cache.levels.push_back(base);
	return true;
}

struct Region {
	int32 left, top, right, bottom;
};

// The parts of the destination box that the clip lets through.
std::vector<Region> visible_parts(const ScaleGeometry& g, const std::vector<clipping_rect>& clip)
{
	std::vector<Region> parts;
	for (const clipping_rect& c : clip) {
		Region r = {std::max(c.left, g.dstX), std::max(c.top, g.dstY),
		            std::min(c.right, g.dstX + g.dstWidth - 1),
		            std::min(c.bottom, g.dstY + g.dstHeight - 1)};
		if (r.left <= r.right && r.top <= r.bottom)
			parts.push_back(r);
	}
	return parts;
}

} // namespace

void blend_premultiplied_row(const uint8* src, uint8* dst, int32 count, bool alpha)
{
	if (!alpha) {
		memcpy(dst, src, size_t(count) * 4);
		return;
	}
	for (int32 i = 0; i < count; i++, src += 4, dst += 4) {
		uint32 a = src[3];
		if (a == 255) {
			memcpy(dst, src, 4);
		} else if (a != 0) {
			dst[0] = static_cast<uint8>(src[0] + div255(dst[0] * (255 - a)));
			dst[1] = static_cast<uint8>(src[1] + div255(dst[1] * (255 - a)));
			dst[2] = static_cast<uint8>(src[2] + div255(dst[2] * (255 - a)));
		}
	}
}

void draw_bitmap_scaled(const BBitmap* bitmap, BitmapScaleCache& cache, const ScaleGeometry& g,
                        const std::vector<clipping_rect>& clip, const PixelTarget& target)
{
	std::vector<Region> parts = visible_parts(g, clip);
	if (parts.empty())
		return;

	const uint64 generation = bitmap->Generation();
	if (cache.levelsGeneration != generation) {
		cache.Clear();
		if (!make_base(bitmap, cache))
			return;
		cache.levelsGeneration = generation;
	} else if (bitmap->ColorSpace() == B_RGB32) {
		cache.levels[0].bits = static_cast<const uint8*>(bitmap->Bits());
	}

	const BRect source(g.srcX, g.srcY, g.srcX + g.srcWidth - 1, g.srcY + g.srcHeight - 1);
	const bool haveRendition =
	    cache.renditionGeneration == generation && cache.renditionSource == source &&
	    cache.renditionWidth == g.dstWidth && cache.renditionHeight == g.dstHeight &&
	    cache.rendition.bits != nullptr;

	if (!haveRendition) {
		// Halve while the picture stays at least twice the destination.
		size_t level = 0;
		for (;;) {
			const ScaledPixels& l = cache.levels[level];
			const double sx = 1.0 / (1 << level), sy = sx;
			if (g.srcWidth * sx < 2.0 * g.dstWidth || g.srcHeight * sy < 2.0 * g.dstHeight ||
			    l.width < 2 || l.height < 2) {
				break;
			}
			if (level + 1 == cache.levels.size()) {
				ScaledPixels next = halve(l);
				if (next.bits == nullptr)
					break;
				cache.levels.push_back(next);
			}
			level++;
		}
		// Pixel i of a level stands for pixels [i 2^level, (i + 1) 2^level)
		// of the picture; an odd edge was doubled, so the last pixel of a
		// level is only partly covered by the picture.
		const ScaledPixels& l = cache.levels[level];
		const double sx = 1.0 / (1 << level), sy = sx;
		const bool alpha = cache.alpha;

		auto render = [&](int32 colFrom, int32 colTo, int32 rowFrom, int32 rowTo, uint8* out,
		                  int32 outBpr, bool blend) {
			AxisMap xs =
			    map_axis(g.srcX * sx, g.srcWidth * sx, l.width, g.dstWidth, colFrom, colTo);
			AxisMap ys =
			    map_axis(g.srcY * sy, g.srcHeight * sy, l.height, g.dstHeight, rowFrom, rowTo);
			ThreadPool::Default().ParallelForEach(rowTo - rowFrom, 8, [&](int32 begin, int32 end) {
				RowScratch scratch;
				std::vector<uint8> line(blend ? size_t(colTo - colFrom) * 4 : 0);
				for (int32 r = rowFrom + begin; r < rowFrom + end; r++) {
					uint8* dst = out + int64(r - rowFrom) * outBpr;
					if (blend) {
						render_row(l, xs, ys, r, colFrom, colTo, alpha, line.data(), scratch);
						blend_premultiplied_row(line.data(), dst, colTo - colFrom, alpha);
					} else {
						render_row(l, xs, ys, r, colFrom, colTo, alpha, dst, scratch);
					}
				}
			});
		};

		// A rendition pays off when most of it is shown; a small part of a
		// big destination (an exposed strip, a zoomed-in picture) is drawn
		// on its own and not kept.
		int64 visible = 0;
		for (const Region& r : parts)
			visible += int64(r.right - r.left + 1) * (r.bottom - r.top + 1);
		const int64 area = int64(g.dstWidth) * g.dstHeight;
		if (area > kMaxRenditionPixels || visible * 4 < area) {
			for (const Region& r : parts) {
				uint8* out = target.bits + int64(r.top) * target.bytesPerRow + int64(r.left) * 4;
				render(r.left - g.dstX, r.right - g.dstX + 1, r.top - g.dstY, r.bottom - g.dstY + 1,
				       out, target.bytesPerRow, true);
			}
			return;
		}

		ScaledPixels rendition;
		rendition.width = g.dstWidth;
		rendition.height = g.dstHeight;
		rendition.bytesPerRow = g.dstWidth * 4;
		rendition.buffer =
		    PixelBuffer::Allocate(size_t(rendition.bytesPerRow) * g.dstHeight, false);
		if (rendition.buffer == nullptr)
			return;
		rendition.bits = rendition.buffer->Data();
		cache.rendition = ScaledPixels();
		render(0, g.dstWidth, 0, g.dstHeight, rendition.buffer->Data(), rendition.bytesPerRow,
		       false);
		cache.rendition = rendition;
		cache.renditionGeneration = generation;
		cache.renditionSource = source;
		cache.renditionWidth = g.dstWidth;
		cache.renditionHeight = g.dstHeight;
	}

	const ScaledPixels& rendition = cache.rendition;
	const bool alpha = cache.alpha;
	for (const Region& r : parts) {
		const int32 width = r.right - r.left + 1;
		auto rows = [&](int32 begin, int32 end) {
			for (int32 y = r.top + begin; y < r.top + end; y++) {
				const uint8* src = rendition.bits + int64(y - g.dstY) * rendition.bytesPerRow +
				                   int64(r.left - g.dstX) * 4;
				uint8* dst = target.bits + int64(y) * target.bytesPerRow + int64(r.left) * 4;
				blend_premultiplied_row(src, dst, width, alpha);
			}
		};
		if (int64(width) * (r.bottom - r.top + 1) >= 512 * 512)
			ThreadPool::Default().ParallelForEach(r.bottom - r.top + 1, 16, rows);
		else
			rows(0, r.bottom - r.top + 1);
	}
}
