#ifndef LUMO_URI_LIST_H
#define LUMO_URI_LIST_H

// Kit-internal: the files named in a text/uri-list (RFC 2483), as desktops
// hand dropped files over: one URI a line, lines ending in CR LF (or LF
// alone, from some programs), lines starting with '#' comments.

#include <string>
#include <vector>

namespace lumo {

class UriList {
public:
	// The paths of the list's file:// URIs, percent-decoded, in order.
	// Other URIs (http://, ...) and file URIs of other machines are left
	// out, as are those that decode to no absolute path.
	static std::vector<std::string> FilePaths(const std::string& list);
};

}

#endif
