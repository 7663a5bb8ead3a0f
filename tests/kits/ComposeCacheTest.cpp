// Xlib is given a folder for its compiled Compose table only where the
// user has none of their own and Xlib would use it, and the folder made is
// the user's alone.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ComposeCache.h>

#include "TempDir.h"

using lumo::ComposeCache;

TEST(ComposeCache, FolderOnlyWhereTheUserHasNone)
{
	TempDir home;
	TempDir homeWithOwn;
	homeWithOwn.MakeDirectory(".compose-cache");
	const std::string h = home.Path();
	struct Case {
		const char* what;
		const char* display;
		const char* ownCache;
		std::string home;
		const char* cacheHome;
		bool privileged;
		std::string expected;
	} cases[] = {
		{"an X display", ":0", nullptr, h, nullptr, false, h + "/.cache/lumoview/compose"},
		{"the user's cache folder", ":0", nullptr, h, "/var/tmp/c", false, "/var/tmp/c/lumoview/compose"},
		{"a relative cache folder is ignored", ":0", nullptr, h, "rel", false,
			h + "/.cache/lumoview/compose"},
		{"no display", nullptr, nullptr, h, nullptr, false, ""},
		{"an empty display", "", nullptr, h, nullptr, false, ""},
		{"a cache of the user's own", ":0", "/x", h, nullptr, false, ""},
		{"root or set-id", ":0", nullptr, h, nullptr, true, ""},
		{"no home", ":0", nullptr, "", nullptr, false, ""},
		{"Xlib's own folder in the home", ":0", nullptr, homeWithOwn.Path(), nullptr, false, ""},
	};
	for (const Case& c : cases) {
		ComposeCache::Environment environment;
		environment.display = c.display;
		environment.ownCache = c.ownCache;
		environment.home = c.home.empty() ? nullptr : c.home.c_str();
		environment.cacheHome = c.cacheHome;
		environment.privileged = c.privileged;
		EXPECT_EQ(ComposeCache::FolderFor(environment), c.expected) << c.what;
	}
}

TEST(ComposeCache, MakesTheFolderForTheUserAlone)
{
	TempDir home;
	std::string folder = home.Path() + "/.cache/lumoview/compose";
	ASSERT_TRUE(ComposeCache::Make(folder));
	for (const std::string& made : {home.Path() + "/.cache", folder}) {
		struct stat info;
		ASSERT_EQ(stat(made.c_str(), &info), 0) << made;
		EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
	}
	// Made again, it is found; under a file, it cannot be.
	EXPECT_TRUE(ComposeCache::Make(folder));
	std::string file = home.WriteFile("file", "");
	EXPECT_FALSE(ComposeCache::Make(file + "/compose"));
}
