// The files a drop names: only local file URIs, percent-decoded, whatever
// the line ends and comments of the program that made the list.

#include <gtest/gtest.h>

#include <unistd.h>

#include <UriList.h>

using lumo::UriList;
using Paths = std::vector<std::string>;

TEST(UriList, FilePathsOfLocalFileUris)
{
	// gethostname is offered one byte less than the zeroed buffer holds, so the name stays
	// terminated at any length.
	char host[256] = {};
	ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
	struct Case {
		const char* what;
		std::string list;
		// An empty list means that every line of the input must be left out.
		Paths expected;
	} cases[] = {
		{"lines ended by CR LF", "file:///a/b.png\r\nfile:///c.jpg\r\n", {"/a/b.png", "/c.jpg"}},
		{"lines ended by LF, the last by nothing", "file:///a.png\nfile:///b.png",
			{"/a.png", "/b.png"}},
		{"escapes decoded", "file:///my%20pictures/100%25%e2%82%ac.png\r\n",
			{"/my pictures/100%\xe2\x82\xac.png"}},
		{"comments and empty lines left", "# from a file manager\r\n\r\nfile:///a.png\r\n",
			{"/a.png"}},
		{"this machine named", "file://localhost/a.png\r\nfile://" + std::string(host) + "/b.png\r\n",
			{"/a.png", "/b.png"}},
		{"another machine's file left", "file://elsewhere.invalid/a.png\r\nfile:///b.png\r\n",
			{"/b.png"}},
		{"other schemes left", "https://example.invalid/a.png\r\nsmb://share/b.png\r\n", {}},
		{"broken or NUL escapes left",
			"file:///a%2.png\r\nfile:///b%zz.png\r\nfile:///c%00.png\r\nfile:///d%41\r\n", {"/dA"}},
		{"no path", "file://\r\nfile:///\r\n", {"/"}},
	};
	// Bad lines drop out one by one without ending the list: of the four escape cases only the
	// last survives, %41 giving the A of /dA. A URI with nothing after its two slashes gives no
	// path, one with a third slash gives the root.
	for (const Case& c : cases)
		EXPECT_EQ(UriList::FilePaths(c.list), c.expected) << c.what;
}
