#include "ColorTransform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <lcms2.h>

#include <BitmapWriter.h>
#include <Errors.h>

#include "MatrixShaper.h"
#include "WideMatrixShaper.h"
#include "ThreadPool.h"

namespace {

// Far more than any camera or editor embeds (JPEG's APP2 tops out near
// 16 MB); a bigger "profile" is not worth parsing.
const size_t kMaxProfileSize = 32 * 1024 * 1024;
// Distinct profiles kept; a folder rarely holds more than a few.
const size_t kMaxCached = 64;
const char* const kStandardCMYKPath = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

std::atomic<int32> sBuilt{0};

struct ProfileCloser {
	void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct Cached {
	std::shared_ptr<const ColorTransform> transform;
	status_t status;
};

std::mutex sCacheLock;
std::unordered_map<uint64, Cached>& cache()
{
	static auto* entries = new std::unordered_map<uint64, Cached>;
	return *entries;
}

uint64 hashBytes(const void* data, size_t size, uint64 seed)
{
	// FNV-1a, 64 bits: the key of a cache of a few dozen entries.
	uint64 hash = 14695981039346656037ull ^ seed;
	const uint8* bytes = static_cast<const uint8*>(data);
	for (size_t i = 0; i < size; i++) {
		hash ^= bytes[i];
		hash *= 1099511628211ull;
	}
	return hash ^ (uint64(size) << 8);
}

cmsUInt32Number lcmsFormat(ColorTransform::Layout layout)
{
	switch (layout) {
		case ColorTransform::kBGRX8:
		case ColorTransform::kBGRA8:
			return TYPE_BGRA_8;
		case ColorTransform::kGray8:
			return TYPE_GRAY_8;
		case ColorTransform::kCMYK8:
			return TYPE_CMYK_8;
		case ColorTransform::kInvertedCMYK8:
			return TYPE_CMYK_8_REV;
		case ColorTransform::kRGB16:
			return TYPE_RGB_16;
		case ColorTransform::kRGBA16:
			return TYPE_RGBA_16;
		case ColorTransform::kRGB16BigEndian:
			return TYPE_RGB_16_SE;
		case ColorTransform::kRGBA16BigEndian:
			return TYPE_RGBA_16_SE;
		case ColorTransform::kCMYK16:
			return TYPE_CMYK_16;
		case ColorTransform::kGray16:
			return TYPE_GRAY_16;
		case ColorTransform::kGrayAlpha16:
			return TYPE_GRAYA_16;
		case ColorTransform::kGray16BigEndian:
			return TYPE_GRAY_16_SE;
		case ColorTransform::kGrayAlpha16BigEndian:
			return TYPE_GRAYA_16_SE;
		case ColorTransform::kCMYKA8:
			return TYPE_CMYKA_8;
		case ColorTransform::kCMYKA16:
			// little-cms names no such type, though it converts it.
			return COLORSPACE_SH(PT_CMYK) | EXTRA_SH(1) | CHANNELS_SH(4) | BYTES_SH(2);
	}
	return 0;
}

cmsColorSpaceSignature spaceOf(ColorTransform::Layout layout)
{
	switch (layout) {
		case ColorTransform::kGray8:
		case ColorTransform::kGray16:
		case ColorTransform::kGrayAlpha16:
		case ColorTransform::kGray16BigEndian:
		case ColorTransform::kGrayAlpha16BigEndian:
			return cmsSigGrayData;
		case ColorTransform::kCMYK8:
		case ColorTransform::kInvertedCMYK8:
		case ColorTransform::kCMYK16:
		case ColorTransform::kCMYKA8:
		case ColorTransform::kCMYKA16:
			return cmsSigCmykData;
		default:
			return cmsSigRgbData;
	}
}

bool hasAlpha(ColorTransform::Layout layout)
{
	return layout == ColorTransform::kBGRA8 || layout == ColorTransform::kRGBA16 ||
	       layout == ColorTransform::kRGBA16BigEndian || layout == ColorTransform::kGrayAlpha16 ||
	       layout == ColorTransform::kGrayAlpha16BigEndian || layout == ColorTransform::kCMYKA8 ||
	       layout == ColorTransform::kCMYKA16;
}

// little-cms's optimized 16-bit transforms go through a grid of 33 points a
// side, off by 10 to 25 levels in 8 bits near the edge of sRGB's gamut:
// the precision these samples were kept for. RGB and grey sources are
// matrices and curves, converted through WideMatrixShaper's tables, or by
// little-cms unoptimized when the profile is more than that; CMYK is a
// table in the profile anyway.
bool needsExactPath(ColorTransform::Layout layout)
{
	switch (layout) {
		case ColorTransform::kRGB16:
		case ColorTransform::kRGBA16:
		case ColorTransform::kRGB16BigEndian:
		case ColorTransform::kRGBA16BigEndian:
		case ColorTransform::kGray16:
		case ColorTransform::kGrayAlpha16:
		case ColorTransform::kGray16BigEndian:
		case ColorTransform::kGrayAlpha16BigEndian:
			return true;
		default:
			return false;
	}
}

ColorTransform::Layout targetOf(ColorTransform::Layout source)
{
	if (source == ColorTransform::kGray8 || source == ColorTransform::kGray16 ||
	    source == ColorTransform::kGray16BigEndian)
		return ColorTransform::kGray8;
	return hasAlpha(source) ? ColorTransform::kBGRA8 : ColorTransform::kBGRX8;
}

cmsToneCurve* srgbCurveOf()
{
	// IEC 61966-2-1 as lcms's parametric type 4.
	const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
	return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

// The tags that make a matrix-shaper profile sRGB (or sRGB's grey), within
// less than half a level of 8 bits: such a profile costs nothing.
bool curveIsSRGB(const cmsToneCurve* curve, const cmsToneCurve* reference)
{
	if (curve == nullptr)
		return false;
	for (int i = 0; i <= 32; i++) {
		float x = float(i) / 32;
		if (std::fabs(cmsEvalToneCurveFloat(curve, x) - cmsEvalToneCurveFloat(reference, x)) >
		    0.5f / 255)
			return false;
	}
	return true;
}

bool describesSRGB(cmsHPROFILE profile)
{
	static const Profile srgb(cmsCreate_sRGBProfile());
	std::unique_ptr<cmsToneCurve, decltype(&cmsFreeToneCurve)> reference(srgbCurveOf(),
	                                                                     cmsFreeToneCurve);
	if (reference == nullptr)
		return false;
	if (cmsGetColorSpace(profile) == cmsSigGrayData) {
		return curveIsSRGB(static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigGrayTRCTag)),
		                   reference.get());
	}
	if (cmsGetColorSpace(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile))
		return false;
	const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
	                                      cmsSigBlueColorantTag};
	const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
	for (int i = 0; i < 3; i++) {
		auto* mine = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorants[i]));
		auto* theirs = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), colorants[i]));
		if (mine == nullptr || theirs == nullptr || std::fabs(mine->X - theirs->X) > 2e-3 ||
		    std::fabs(mine->Y - theirs->Y) > 2e-3 || std::fabs(mine->Z - theirs->Z) > 2e-3)
			return false;
		if (!curveIsSRGB(static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[i])),
		                 reference.get()))
			return false;
	}
	return true;
}

// The cache's answer for key, or builds it with make (outside the lock:
// two threads meeting a new profile at once both build, one is kept).
template <typename Make>
std::shared_ptr<const ColorTransform> cached(uint64 key, status_t* status, Make make)
{
	{
		std::lock_guard<std::mutex> lock(sCacheLock);
		auto found = cache().find(key);
		if (found != cache().end()) {
			if (status != nullptr)
				*status = found->second.status;
			return found->second.transform;
		}
	}
	status_t made = B_OK;
	std::shared_ptr<const ColorTransform> transform = make(&made);
	if (status != nullptr)
		*status = made;
	// B_NO_MEMORY is the moment's, not the profile's: not kept.
	if (made != B_NO_MEMORY) {
		std::lock_guard<std::mutex> lock(sCacheLock);
		if (cache().size() >= kMaxCached)
			cache().clear();
		cache().emplace(key, Cached{transform, made});
	}
	return transform;
}

} // namespace

ColorTransform::ColorTransform(std::unique_ptr<MatrixShaper> shaper, Layout source)
    : fHandle(nullptr), fShaper(std::move(shaper)), fSource(source), fTarget(source),
      fFillOpaque(false)
{
}

ColorTransform::ColorTransform(std::unique_ptr<WideMatrixShaper> shaper, Layout source)
    : fHandle(nullptr), fWideShaper(std::move(shaper)), fSource(source),
      fTarget(targetOf(source)), fFillOpaque(false)
{
}

ColorTransform::ColorTransform(void* handle, Layout source, Layout target)
    : fHandle(handle), fSource(source), fTarget(target),
      fFillOpaque(!hasAlpha(source) && target == kBGRX8 && source != kBGRX8)
{
}

ColorTransform::~ColorTransform()
{
	if (fHandle != nullptr)
		cmsDeleteTransform(fHandle);
}

int32 ColorTransform::BytesPerPixel(Layout layout)
{
	switch (layout) {
		case kGray8:
			return 1;
		case kGray16:
		case kGray16BigEndian:
			return 2;
		case kGrayAlpha16:
		case kGrayAlpha16BigEndian:
			return 4;
		case kCMYKA8:
			return 5;
		case kCMYKA16:
			return 10;
		case kRGB16:
		case kRGB16BigEndian:
			return 6;
		case kRGBA16:
		case kRGBA16BigEndian:
		case kCMYK16:
			return 8;
		default:
			return 4;
	}
}

const std::vector<uint8>& ColorTransform::SRGBProfile()
{
	static const std::vector<uint8>* bytes = [] {
		auto* made = new std::vector<uint8>;
		Profile profile(cmsCreate_sRGBProfile());
		cmsUInt32Number size = 0;
		if (profile != nullptr) {
			if (cmsSaveProfileToMem(profile.get(), nullptr, &size) && size > 0) {
				made->resize(size);
				if (!cmsSaveProfileToMem(profile.get(), made->data(), &size))
					made->clear();
			}
		}
		return made;
	}();
	return *bytes;
}

int32 ColorTransform::CountBuilt()
{
	return sBuilt.load();
}

std::shared_ptr<const ColorTransform> ColorTransform::_Build(void* profile, Layout source)
{
	if (source == kBGRX8 || source == kBGRA8) {
		if (auto shaper = MatrixShaper::For(profile)) {
			auto* transform = new (std::nothrow) ColorTransform(std::move(shaper), source);
			if (transform == nullptr)
				return nullptr;
			sBuilt++;
			return std::shared_ptr<const ColorTransform>(transform);
		}
	}
	if (needsExactPath(source)) {
		const bool gray = spaceOf(source) == cmsSigGrayData;
		const bool bigEndian = source == kRGB16BigEndian || source == kRGBA16BigEndian ||
		                       source == kGray16BigEndian || source == kGrayAlpha16BigEndian;
		if (auto shaper =
		        WideMatrixShaper::For(profile, gray ? 1 : 3, hasAlpha(source), bigEndian)) {
			auto* transform = new (std::nothrow) ColorTransform(std::move(shaper), source);
			if (transform == nullptr)
				return nullptr;
			sBuilt++;
			return std::shared_ptr<const ColorTransform>(transform);
		}
	}
	Layout target = targetOf(source);
	Profile targetProfile;
	if (target == kGray8) {
		cmsToneCurve* curve = srgbCurveOf();
		if (curve == nullptr)
			return nullptr;
		targetProfile.reset(cmsCreateGrayProfile(cmsD50_xyY(), curve));
		cmsFreeToneCurve(curve);
	} else {
		targetProfile.reset(cmsCreate_sRGBProfile());
	}
	if (targetProfile == nullptr)
		return nullptr;
	// NOCACHE: the one-pixel cache is the only state a transform changes,
	// and rows run on several threads at once.
	cmsUInt32Number flags = cmsFLAGS_NOCACHE;
	if (hasAlpha(source))
		flags |= cmsFLAGS_COPY_ALPHA;
	if (needsExactPath(source))
		flags |= cmsFLAGS_NOOPTIMIZE;
	cmsHTRANSFORM handle = cmsCreateTransform(profile, lcmsFormat(source), targetProfile.get(),
	                                          lcmsFormat(target), INTENT_PERCEPTUAL, flags);
	if (handle == nullptr)
		return nullptr;
	auto* transform = new (std::nothrow) ColorTransform(handle, source, target);
	if (transform == nullptr) {
		cmsDeleteTransform(handle);
		return nullptr;
	}
	sBuilt++;
	return std::shared_ptr<const ColorTransform>(transform);
}

std::shared_ptr<const ColorTransform> ColorTransform::ForProfile(const void* bytes, size_t size,
                                                                 Layout source, status_t* status)
{
	if (bytes == nullptr || size < 132 || size > kMaxProfileSize) {
		if (status != nullptr)
			*status = B_BAD_DATA;
		return nullptr;
	}
	uint64 key = hashBytes(bytes, size, uint64(source) + 1);
	return cached(key, status, [&](status_t* made) -> std::shared_ptr<const ColorTransform> {
		Profile profile(cmsOpenProfileFromMem(bytes, cmsUInt32Number(size)));
		if (profile == nullptr) {
			*made = B_BAD_DATA;
			return nullptr;
		}
		if (cmsGetColorSpace(profile.get()) != spaceOf(source)) {
			*made = B_BAD_VALUE;
			return nullptr;
		}
		if (describesSRGB(profile.get()))
			return nullptr;
		auto transform = _Build(profile.get(), source);
		if (transform == nullptr)
			*made = B_BAD_DATA;
		return transform;
	});
}

std::shared_ptr<const ColorTransform>
ColorTransform::ForPrimaries(const Chromaticities* chromaticities, double gamma, Layout source)
{
	const bool gray = spaceOf(source) == cmsSigGrayData;
	if (spaceOf(source) != cmsSigRgbData && !gray)
		return nullptr;
	// sRGB's own values, and the 1/2.2 that files written for sRGB screens
	// carry, cost nothing.
	const Chromaticities srgb = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
	const Chromaticities& c = chromaticities != nullptr ? *chromaticities : srgb;
	const double* mine = &c.whiteX;
	const double* theirs = &srgb.whiteX;
	bool srgbPrimaries = true;
	for (int i = 0; i < 8; i++)
		srgbPrimaries = srgbPrimaries && std::fabs(mine[i] - theirs[i]) < 1e-3;
	bool srgbGamma = gamma == 0 || std::fabs(gamma - 1 / 2.2) < 5e-4;
	if ((srgbPrimaries || gray) && srgbGamma)
		return nullptr;
	if (!(gamma == 0 || (gamma > 0.01 && gamma < 100)) || c.whiteY <= 0 || c.redY <= 0 ||
	    c.greenY <= 0 || c.blueY <= 0)
		return nullptr;

	double values[9] = {c.whiteX, c.whiteY, c.redX,  c.redY, c.greenX,
	                    c.greenY, c.blueX,  c.blueY, gamma};
	uint64 key = hashBytes(values, sizeof(values), 0x100 + uint64(source));
	return cached(key, nullptr, [&](status_t*) -> std::shared_ptr<const ColorTransform> {
		cmsCIExyY white = {c.whiteX, c.whiteY, 1.0};
		cmsCIExyYTRIPLE primaries = {
		    {c.redX, c.redY, 1.0}, {c.greenX, c.greenY, 1.0}, {c.blueX, c.blueY, 1.0}};
		cmsToneCurve* curve = gamma == 0 ? srgbCurveOf() : cmsBuildGamma(nullptr, 1 / gamma);
		if (curve == nullptr)
			return nullptr;
		cmsToneCurve* curves[3] = {curve, curve, curve};
		Profile profile(gray ? cmsCreateGrayProfile(&white, curve)
		                     : cmsCreateRGBProfile(&white, &primaries, curves));
		cmsFreeToneCurve(curve);
		if (profile == nullptr)
			return nullptr;
		return _Build(profile.get(), source);
	});
}

namespace {

// The profile's file and its size, held by a process about to give up
// opening files and asking files their size (-1 until then); its bytes are
// read once, when a picture first needs them, and kept: most processes
// never pay for them.
std::atomic<int64> sStandardCMYKSize{-1};
std::atomic<int> sStandardCMYKFile{-1};

// Far beyond any press profile; a file that big is not one.
constexpr int64 kMaxProfileBytes = 64 << 20;

// The size of the profile's file fd; -1 when it is not a profile's.
int64 profile_size(int fd)
{
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0
		|| st.st_size > kMaxProfileBytes) {
		return -1;
	}
	return st.st_size;
}

// The profile's file, open, and its size in outSize; -1 when it is not
// installed or not a profile.
int open_standard_cmyk(int64* outSize)
{
	int fd = open(kStandardCMYKPath, O_RDONLY | O_CLOEXEC);
	*outSize = fd >= 0 ? profile_size(fd) : -1;
	if (fd >= 0 && *outSize < 0) {
		close(fd);
		fd = -1;
	}
	return fd;
}

bool read_whole(int fd, std::vector<char>* bytes)
{
	size_t done = 0;
	while (done < bytes->size()) {
		ssize_t got = pread(fd, bytes->data() + done, bytes->size() - done, off_t(done));
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			return false;
		done += size_t(got);
	}
	return true;
}

const std::vector<char>* standard_cmyk_profile()
{
	static std::once_flag once;
	static std::vector<char>* bytes = nullptr;
	std::call_once(once, [] {
		int fd = sStandardCMYKFile.load();
		int64 size = sStandardCMYKSize.load();
		const bool own = fd < 0;
		if (own)
			fd = open_standard_cmyk(&size);
		if (fd < 0)
			return;
		try {
			auto read = std::make_unique<std::vector<char>>(size_t(size));
			if (read_whole(fd, read.get()))
				bytes = read.release();
		} catch (const std::bad_alloc&) {
		}
		if (own)
			close(fd);
	});
	return bytes;
}

} // namespace

bool ColorTransform::OpenStandardCMYK()
{
	if (sStandardCMYKFile.load() >= 0)
		return true;
	int64 size;
	int fd = open_standard_cmyk(&size);
	if (fd < 0)
		return false;
	// The size first: whoever sees the file sees its size.
	sStandardCMYKSize.store(size);
	int none = -1;
	if (!sStandardCMYKFile.compare_exchange_strong(none, fd))
		close(fd);
	return true;
}

std::shared_ptr<const ColorTransform> ColorTransform::ForStandardCMYK(Layout source)
{
	const std::vector<char>* bytes = standard_cmyk_profile();
	if (bytes == nullptr || bytes->empty())
		return nullptr;
	return ForProfile(bytes->data(), bytes->size(), source);
}

void ColorTransform::ConvertRow(const void* source, void* target, int32 width) const
{
	if (width <= 0)
		return;
	if (fShaper != nullptr) {
		fShaper->Convert(static_cast<const uint8*>(source), static_cast<uint8*>(target), width);
		return;
	}
	if (fWideShaper != nullptr) {
		fWideShaper->Convert(static_cast<const uint8*>(source), static_cast<uint8*>(target),
		                     width);
		return;
	}
	cmsDoTransform(fHandle, source, target, cmsUInt32Number(width));
	if (fFillOpaque) {
		uint8* pixel = static_cast<uint8*>(target);
		for (int32 x = 0; x < width; x++)
			pixel[x * 4 + 3] = 255;
	}
}

void ColorTransform::ConvertRows(const void* source, size_t sourceStride, void* target,
                                 size_t targetStride, int32 width, int32 rows) const
{
	if (width <= 0 || rows <= 0)
		return;
	// Pieces of a few thousand pixels: a batch of a few wide rows, as a
	// JPEG decoder hands them, still spreads over every thread.
	const int32 kSegmentPixels = 4096;
	int32 segments = (width + kSegmentPixels - 1) / kSegmentPixels;
	int32 segmentWidth = (width + segments - 1) / segments;
	int32 sourcePixel = BytesPerPixel(fSource);
	int32 targetPixel = BytesPerPixel(fTarget);
	const uint8* in = static_cast<const uint8*>(source);
	uint8* out = static_cast<uint8*>(target);
	auto work = [&](int32 begin, int32 end) {
		for (int32 item = begin; item < end; item++) {
			int32 row = item / segments;
			int32 x = (item % segments) * segmentWidth;
			int32 count = std::min(segmentWidth, width - x);
			ConvertRow(in + size_t(row) * sourceStride + size_t(x) * sourcePixel,
			           out + size_t(row) * targetStride + size_t(x) * targetPixel, count);
		}
	};
	int32 items = rows * segments;
	if (int64(width) * rows < 2 * kSegmentPixels)
		work(0, items);
	else
		ThreadPool::Default().ParallelForEach(items, std::max(1, 8192 / segmentWidth), work,
		                                      ThreadPool::kBackground);
}

status_t ColorTransform::ConvertInto(const void* source, size_t sourceStride, int32 firstRow,
                                     int32 rows, BitmapWriter& out) const
{
	// Bands of about a million pixels: enough to spread over every thread,
	// little enough to stay in the caches on the way to the bitmap.
	const int32 width = out.Width();
	if (width <= 0)
		return B_BAD_VALUE;
	const size_t targetRowBytes = size_t(width) * BytesPerPixel(fTarget);
	const int32 bandRows = std::clamp(int32((1 << 20) / width), 1, 256);
	std::unique_ptr<uint8[]> band(
	    new (std::nothrow) uint8[targetRowBytes * size_t(std::min(bandRows, std::max(rows, 1)))]);
	if (band == nullptr)
		return B_NO_MEMORY;
	const uint8* in = static_cast<const uint8*>(source);
	for (int32 done = 0; done < rows;) {
		int32 count = std::min(bandRows, rows - done);
		ConvertRows(in + sourceStride * size_t(done), sourceStride, band.get(), targetRowBytes,
		            width, count);
		for (int32 r = 0; r < count; r++, done++) {
			uint8* row = out.Row(firstRow + done);
			if (row == nullptr)
				return B_BAD_VALUE;
			memcpy(row, band.get() + targetRowBytes * size_t(r), targetRowBytes);
			status_t status = out.RowDone(firstRow + done);
			if (status != B_OK)
				return status;
		}
	}
	return B_OK;
}
