#pragma once

#include <string>

namespace lumo {

// Where Xlib may keep the Compose table it compiled for this user, when
// the user has no place of their own for it (see ComposeCache.cpp).
class ComposeCache {
public:
	struct Environment {
		const char* display = nullptr;
		const char* ownCache = nullptr;  // XCOMPOSECACHE
		const char* home = nullptr;
		const char* cacheHome = nullptr;  // XDG_CACHE_HOME
		bool privileged = false;  // root or a set-id program
	};

	// The folder to give Xlib, or "" where it needs none or would not use
	// one; does not look at the disk but for ~/.compose-cache.
	static std::string FolderFor(const Environment& environment);
	// Makes FOLDER and what is missing above it, for the user alone.
	static bool Make(const std::string& folder);
};

}  // namespace lumo
