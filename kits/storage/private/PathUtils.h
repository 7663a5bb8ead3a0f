#ifndef LUMO_PATH_UTILS_H
#define LUMO_PATH_UTILS_H

// Kit-internal path helpers of the storage kit.

#include <SupportDefs.h>

#include <string>

class BEntry;

namespace path_utils {

// Prefixes the current directory to a relative path.
std::string make_absolute(const std::string& path);
// Folds "//", "." and ".." by the text alone and drops a trailing '/'.
std::string fold(const std::string& absolutePath);
// The directory part and the last component of a folded absolute path;
// "/" gives ("/", "").
void split(const std::string& path, std::string* directory, std::string* leaf);
std::string join(const std::string& directory, const std::string& leaf);
// realpath(), as a status.
status_t resolve(const std::string& path, std::string* resolved);
// Whether an entry given to a SetTo() can be used: B_BAD_VALUE for none,
// else the entry's own status.
status_t entry_status(const BEntry* entry);

}  // namespace path_utils

#endif
