/*
 * Remembers, for up to 512 file states, whether a decode found animation; the key holds size and
 * times, so a file in which these changed counts as unknown.
 */
#include "FrameHints.h"

#include <deque>
#include <map>
#include <mutex>
#include <tuple>

namespace {

using Identity = std::tuple<dev_t, ino_t, off_t, long, long, long, long>;

constexpr size_t kRemembered = 512;

Identity identity_of(const struct stat& file)
{
	return {file.st_dev,          file.st_ino,         file.st_size,        file.st_mtim.tv_sec,
	        file.st_mtim.tv_nsec, file.st_ctim.tv_sec, file.st_ctim.tv_nsec};
}

struct Hints {
	std::mutex lock;
	std::map<Identity, bool> animated;
	std::deque<Identity> order; // oldest first
};

Hints& hints()
{
	// Never deleted, so calls during static destruction still find a live lock and map.
	static Hints* sHints = new Hints;
	return *sHints;
}

} // namespace

void FrameHints::Note(const struct stat& file, bool animated)
{
	Hints& h = hints();
	Identity key = identity_of(file);
	std::lock_guard<std::mutex> lock(h.lock);
	auto [it, added] = h.animated.insert_or_assign(key, animated);
	// A known key is already queued; a second copy in order would make an eviction drop it too
	// early.
	if (!added)
		return;
	h.order.push_back(key);
	if (h.order.size() > kRemembered) {
		h.animated.erase(h.order.front());
		h.order.pop_front();
	}
}

bool FrameHints::MayAnimate(const struct stat& file)
{
	Hints& h = hints();
	std::lock_guard<std::mutex> lock(h.lock);
	auto it = h.animated.find(identity_of(file));
	// An unknown file answers true, so only a file noted as still is ruled out.
	return it == h.animated.end() || it->second;
}
