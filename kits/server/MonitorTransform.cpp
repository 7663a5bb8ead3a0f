#include "MonitorTransform.h"

#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include <Errors.h>

#include "ThreadPool.h"

namespace lumo {

namespace {

std::atomic<int32> sBuilt{0};

// A desktop changes its monitor's profile seldom, but a window moved
// between two monitors asks for both again and again.
const size_t kCachedProfiles = 4;

struct CacheEntry {
	std::vector<uint8> bytes;
	std::shared_ptr<const MonitorTransform> transform;
	status_t status;
};

std::mutex sCacheLock;
std::deque<CacheEntry> sCache;

// True when the transform leaves every colour of a grid over the cube
// within a level of itself: the monitor is sRGB, and converting would only
// cost time.
bool ChangesNothing(cmsHTRANSFORM transform)
{
	const int kSteps = 33;
	std::vector<uint8> source(kSteps * kSteps * kSteps * 4);
	uint8* p = source.data();
	for (int r = 0; r < kSteps; r++) {
		for (int g = 0; g < kSteps; g++) {
			for (int b = 0; b < kSteps; b++) {
				p[0] = uint8(std::min(255, b * 8));
				p[1] = uint8(std::min(255, g * 8));
				p[2] = uint8(std::min(255, r * 8));
				p[3] = 255;
				p += 4;
			}
		}
	}
	std::vector<uint8> target(source.size(), 0);
	cmsDoTransform(transform, source.data(), target.data(), kSteps * kSteps * kSteps);
	for (size_t i = 0; i < source.size(); i += 4) {
		for (size_t c = 0; c < 3; c++) {
			if (std::abs(int(source[i + c]) - int(target[i + c])) > 1)
				return false;
		}
	}
	return true;
}

} // namespace

MonitorTransform::MonitorTransform(void* handle) : fHandle(handle)
{
	sBuilt++;
}

MonitorTransform::~MonitorTransform()
{
	cmsDeleteTransform(static_cast<cmsHTRANSFORM>(fHandle));
}

int32 MonitorTransform::CountBuilt()
{
	return sBuilt.load();
}

std::shared_ptr<const MonitorTransform> MonitorTransform::ForProfile(const void* profile,
                                                                     size_t size, status_t* status)
{
	status_t ignored;
	if (status == nullptr)
		status = &ignored;
	*status = B_OK;
	if (profile == nullptr || size == 0)
		return nullptr;
	const uint8* bytes = static_cast<const uint8*>(profile);
	std::lock_guard<std::mutex> lock(sCacheLock);
	for (const CacheEntry& entry : sCache) {
		if (entry.bytes.size() == size && std::memcmp(entry.bytes.data(), bytes, size) == 0) {
			*status = entry.status;
			return entry.transform;
		}
	}
	CacheEntry entry;
	entry.bytes.assign(bytes, bytes + size);
	entry.transform = Build(profile, size, &entry.status);
	*status = entry.status;
	sCache.push_front(std::move(entry));
	if (sCache.size() > kCachedProfiles)
		sCache.pop_back();
	return sCache.front().transform;
}

std::shared_ptr<const MonitorTransform> MonitorTransform::Build(const void* profile, size_t size,
                                                                status_t* status)
{
	if (size > UINT32_MAX) {
		*status = B_BAD_DATA;
		return nullptr;
	}
	cmsHPROFILE monitor = cmsOpenProfileFromMem(profile, cmsUInt32Number(size));
	if (monitor == nullptr) {
		*status = B_BAD_DATA;
		return nullptr;
	}
	if (cmsGetColorSpace(monitor) != cmsSigRgbData) {
		cmsCloseProfile(monitor);
		*status = B_BAD_VALUE;
		return nullptr;
	}
	cmsHPROFILE srgb = cmsCreate_sRGBProfile();
	cmsHTRANSFORM transform =
	    srgb != nullptr
	        ? cmsCreateTransform(srgb, TYPE_BGRA_8, monitor, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0)
	        : nullptr;
	if (srgb != nullptr)
		cmsCloseProfile(srgb);
	cmsCloseProfile(monitor);
	if (transform == nullptr) {
		// Tags missing or unreadable: a profile cut short, most likely.
		*status = B_BAD_DATA;
		return nullptr;
	}
	*status = B_OK;
	if (ChangesNothing(transform)) {
		cmsDeleteTransform(transform);
		return nullptr;
	}
	return std::shared_ptr<const MonitorTransform>(new MonitorTransform(transform));
}

void MonitorTransform::Convert(const uint8* source, size_t sourceStride, uint8* target,
                               size_t targetStride, int32 width, int32 rows) const
{
	if (width <= 0 || rows <= 0)
		return;
	// Little-cms takes about 7 ns a pixel: a full screen on one core would
	// hold its repaint up by 15 ms. Small repaints stay on this thread.
	const int32 kPixelsPerPiece = 32768;
	int32 rowsPerPiece = std::max(1, kPixelsPerPiece / width);
	auto convert = [&](int32 begin, int32 end) {
		cmsDoTransformLineStride(static_cast<cmsHTRANSFORM>(fHandle), source + begin * sourceStride,
		                         target + begin * targetStride, cmsUInt32Number(width),
		                         cmsUInt32Number(end - begin), cmsUInt32Number(sourceStride),
		                         cmsUInt32Number(targetStride), 0, 0);
	};
	if (rows <= rowsPerPiece)
		convert(0, rows);
	else
		ThreadPool::Default().ParallelForEach(rows, rowsPerPiece, convert);
}

} // namespace lumo
