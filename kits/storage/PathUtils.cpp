/*
 * Text helpers for absolute paths, plus one call that asks the file system. Only resolve looks at
 * links; fold, split and join work on the characters alone, and join puts back together what split
 * took apart.
 */
#include "PathUtils.h"

#include <Entry.h>
#include <OS.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace path_utils {

std::string make_absolute(const std::string& path)
{
	if (!path.empty() && path[0] == '/')
		return path;
	char buffer[PATH_MAX];
	if (getcwd(buffer, sizeof(buffer)) == nullptr)
		return "/" + path;
	return std::string(buffer) + "/" + path;
}

std::string fold(const std::string& absolutePath)
{
	std::vector<std::string> parts;
	size_t start = 0;
	// The bound includes size() so that an empty last part is handled like the others.
	// "/a//b/../c/" collects a and b, drops b at "..", adds c and gives "/a/c"; ".." at the root
	// has nothing to drop.
	while (start <= absolutePath.size()) {
		size_t end = absolutePath.find('/', start);
		if (end == std::string::npos)
			end = absolutePath.size();
		std::string part = absolutePath.substr(start, end - start);
		if (part == "..") {
			if (!parts.empty())
				parts.pop_back();
		} else if (!part.empty() && part != ".") {
			parts.push_back(part);
		}
		start = end + 1;
	}
	std::string result;
	for (const std::string& part : parts)
		result += "/" + part;
	return result.empty() ? "/" : result;
}

void split(const std::string& path, std::string* directory, std::string* leaf)
{
	// "/a/b" gives "/a" and "b", "/a" gives "/" and "a", and "/" gives "/" with an empty leaf.
	size_t slash = path.rfind('/');
	if (path == "/" || slash == std::string::npos) {
		*directory = "/";
		*leaf = path == "/" ? "" : path;
		return;
	}
	*directory = slash == 0 ? "/" : path.substr(0, slash);
	*leaf = path.substr(slash + 1);
}

std::string join(const std::string& directory, const std::string& leaf)
{
	if (leaf.empty())
		return directory;
	if (directory.empty() || directory.back() == '/')
		return directory + leaf;
	return directory + "/" + leaf;
}

status_t resolve(const std::string& path, std::string* resolved)
{
	// With a null buffer realpath allocates the result, which must be freed here. It fails if a
	// component is missing, and then *resolved stays untouched.
	char* result = realpath(path.c_str(), nullptr);
	if (result == nullptr)
		return status_from_errno(errno);
	*resolved = result;
	free(result);
	return B_OK;
}

status_t entry_status(const BEntry* entry)
{
	return entry == nullptr ? B_BAD_VALUE : entry->InitCheck();
}

}  // namespace path_utils
