/*
 * Remembers one folder for the whole process. A message is reduced to its first usable entry, that
 * entry to a folder, and the folder is stored with a counter under one mutex. A message that
 * yields no entry or no folder leaves both as they were.
 */
#include "ReceivedFiles.h"

#include <cstring>
#include <mutex>

#include <sys/stat.h>

#include <AppDefs.h>
#include <Entry.h>
#include <Message.h>

namespace {

std::mutex sLock;
std::string sFolder;
uint64 sGeneration = 0;

// The folder an entry stands for: a folder itself, or the one holding it.
std::string folder_of(const entry_ref& ref)
{
	if (ref.name == nullptr || ref.directory_path.empty())
		return std::string();
	// The root needs its own case: "usr" in "/" becomes "/usr", not "//usr".
	std::string full = ref.directory_path == "/" ? "/" + std::string(ref.name)
	                                             : ref.directory_path + "/" + ref.name;
	struct stat st;
	if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
		return full;
	return ref.directory_path;
}

bool first_argument_ref(const BMessage& message, entry_ref* ref)
{
	const char* argument = nullptr;
	bool options = true;
	// argv[0] is the program.
	for (int32 i = 1; message.FindString("argv", i, &argument) == B_OK; i++) {
		if (options && strcmp(argument, "--") == 0) {
			// From here on a dash no longer marks an option, so "prog -v -- -x" tries "-x" as a
			// path.
			options = false;
			continue;
		}
		if (options && argument[0] == '-')
			continue;
		if (get_ref_for_path(argument, ref) == B_OK)
			return true;
	}
	return false;
}

} // namespace

void received_files_note(const BMessage& message)
{
	entry_ref ref;
	bool found = false;
	if (message.what == B_ARGV_RECEIVED)
		found = first_argument_ref(message, &ref);
	else
		found = message.FindRef("refs", &ref) == B_OK;
	if (!found)
		return;
	std::string folder = folder_of(ref);
	if (folder.empty())
		return;
	std::lock_guard<std::mutex> lock(sLock);
	sFolder = folder;
	sGeneration++;
}

std::string received_files_folder(uint64* generation)
{
	std::lock_guard<std::mutex> lock(sLock);
	// Read under the same lock as the folder, so the two match.
	if (generation != nullptr)
		*generation = sGeneration;
	return sFolder;
}
