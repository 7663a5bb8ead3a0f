/*
 * Turns a URI list into local file paths: FilePaths walks the lines, passes over comments, other
 * schemes and other hosts, and percent-decodes the rest. A line that fails a test is skipped
 * without failing the list, so the result may be empty.
 */
#include "UriList.h"

#include <unistd.h>

#include <cstring>

namespace lumo {

namespace {

int HexValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// False for an escape that is no escape, or one that makes a NUL.
bool PercentDecode(const std::string& text, std::string* decoded)
{
	decoded->clear();
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] != '%') {
			decoded->push_back(text[i]);
			continue;
		}
		// Both digits must exist: in "%4" at the end, i + 2 equals the size and the escape is
		// refused.
		int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
		int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
		if (high < 0 || low < 0 || (high == 0 && low == 0))
			return false;
		// "%2F" gives 2 * 16 + 15 = 47, a slash.
		decoded->push_back(char(high * 16 + low));
		i += 2;
	}
	return true;
}

bool IsThisMachine(const std::string& host)
{
	if (host.empty() || host == "localhost")
		return true;
	// The spare zero byte ends even a name that fills the buffer.
	char name[256] = {};
	return gethostname(name, sizeof(name) - 1) == 0 && host == name;
}

}

std::vector<std::string> UriList::FilePaths(const std::string& list)
{
	std::vector<std::string> paths;
	size_t start = 0;
	while (start < list.size()) {
		size_t end = list.find('\n', start);
		if (end == std::string::npos)
			end = list.size();
		std::string line = list.substr(start, end - start);
		start = end + 1;
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (line.empty() || line[0] == '#')
			continue;
		const char* scheme = "file://";
		if (line.compare(0, std::strlen(scheme), scheme) != 0)
			continue;
		std::string rest = line.substr(std::strlen(scheme));
		size_t slash = rest.find('/');
		if (slash == std::string::npos || !IsThisMachine(rest.substr(0, slash)))
			continue;
		std::string path;
		if (PercentDecode(rest.substr(slash), &path))
			paths.push_back(path);
	}
	return paths;
}

}
