#include <DecodeCacheKey.h>

#include <sys/stat.h>

namespace {

// Longer than the coarsest tick of the file systems a picture lives on.
const int64_t kRacyWindowNs = 3'000'000'000;

bool same_time(const timespec& a, const timespec& b)
{
	return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int64_t nanoseconds(const timespec& t)
{
	return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

bool DecodeCacheKey::operator==(const DecodeCacheKey& other) const
{
	return device == other.device && inode == other.inode && size == other.size &&
	       same_time(modified, other.modified) && same_time(changed, other.changed);
}

bool DecodeCacheKey::Of(const char* path, DecodeCacheKey* outKey)
{
	struct stat st;
	if (path == nullptr || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
		return false;
	outKey->device = st.st_dev;
	outKey->inode = st.st_ino;
	outKey->size = st.st_size;
	outKey->modified = st.st_mtim;
	outKey->changed = st.st_ctim;
	return true;
}

bool DecodeCacheKey::IsRacy(const timespec& now) const
{
	// Only the modification time counts: any later write sets it to that
	// moment, so once it lies a tick behind, a write cannot go unseen.
	return nanoseconds(modified) > nanoseconds(now) - kRacyWindowNs;
}
