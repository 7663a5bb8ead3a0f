#ifndef LUMO_MONITOR_TRANSFORM_H
#define LUMO_MONITOR_TRANSFORM_H

// Kit-internal: the way from a window's sRGB pixels to a colour-managed
// monitor, over little-cms 2 with the perceptual intent, 8 bits a channel.
// Both backends run the rows they present through it, so only what reaches
// the screen is converted, and an idle window costs nothing.
//
// nullptr from ForProfile means the pixels go to the screen as they are:
// no profile, one that cannot be used (status says which), or one that
// describes sRGB closely enough that no pixel would change by more than a
// level. Transforms are cached by the profile's bytes and immutable, so
// one may convert on several threads at once.

#include <cstddef>
#include <memory>
#include <vector>

#include <SupportDefs.h>

namespace lumo {

class MonitorTransform {
public:
	// status: B_OK for no profile or a usable one, B_BAD_DATA for bytes
	// little-cms cannot read or build a transform from, B_BAD_VALUE for a
	// profile of another colour space than RGB.
	static std::shared_ptr<const MonitorTransform> ForProfile(const void* profile, size_t size,
	                                                          status_t* status = nullptr);

	~MonitorTransform();
	MonitorTransform(const MonitorTransform&) = delete;
	MonitorTransform& operator=(const MonitorTransform&) = delete;

	// rows of width B, G, R, A pixels (the kits' B_RGB32) into the same
	// layout; the fourth byte of the target is left as it was, which the
	// screen does not show. source may be target.
	void Convert(const uint8* source, size_t sourceStride, uint8* target, size_t targetStride,
	             int32 width, int32 rows) const;

	// Transforms built since the process started, for tests of the cache.
	static int32 CountBuilt();

private:
	explicit MonitorTransform(void* handle);
	static std::shared_ptr<const MonitorTransform> Build(const void* profile, size_t size,
	                                                     status_t* status);

	void* fHandle; // cmsHTRANSFORM
};

} // namespace lumo

#endif
