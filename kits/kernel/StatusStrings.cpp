// The sentences of the kits' status codes and of errno values.

#include <Errors.h>
#include <OS.h>

#include <cerrno>
#include <cstdio>
#include <string.h>

namespace {

// One row of the table: a code exactly as the kits return it, sign included, and its fixed
// sentence.
struct CodeText {
	int code;
	const char* text;
};

// Searched from the top, so if two names share a value the upper row wins. The texts are string
// literals, so a returned pointer stays good for the life of the process.
const CodeText kTexts[] = {
	{B_OK, "No error"},
	{B_ERROR, "General error"},
	{B_NO_MEMORY, "Out of memory"},
	{B_IO_ERROR, "I/O error"},
	{B_PERMISSION_DENIED, "Permission denied"},
	{B_BAD_INDEX, "Index not in range for the data set"},
	{B_BAD_TYPE, "Bad argument type passed to function"},
	{B_BAD_VALUE, "Invalid argument"},
	{B_MISMATCHED_VALUES, "Mismatched values passed to function"},
	{B_NAME_NOT_FOUND, "Name not found"},
	{B_NAME_IN_USE, "Name in use"},
	{B_TIMED_OUT, "Operation timed out"},
	{B_INTERRUPTED, "Interrupted system call"},
	{B_WOULD_BLOCK, "Operation would block"},
	{B_CANCELED, "Operation canceled"},
	{B_NO_INIT, "Initialization failed"},
	{B_BUSY, "Device/File/Resource busy"},
	{B_NOT_ALLOWED, "Operation not allowed"},
	{B_BAD_DATA, "Bad data"},
	{B_DONT_DO_THAT, "Don't do that"},
	{B_PARTIAL_READ, "Partial read"},
	{B_PARTIAL_WRITE, "Partial write"},
	{B_BAD_THREAD_ID, "Invalid thread ID"},
	{B_BAD_PORT_ID, "Invalid port ID"},
	{B_NO_MORE_THREADS, "No more threads"},
	{B_BAD_REPLY, "Bad reply"},
	{B_DUPLICATE_REPLY, "Duplicate reply"},
	{B_MESSAGE_TO_SELF, "Can't send message to self"},
	{B_BAD_HANDLER, "Bad handler"},
	{B_ALREADY_RUNNING, "Already running"},
	{B_LAUNCH_FAILED, "Launch failed"},
	{B_AMBIGUOUS_APP_LAUNCH, "Ambiguous app launch"},
	{B_UNKNOWN_MIME_TYPE, "Unknown MIME type"},
	{B_BAD_SCRIPT_SYNTAX, "Bad script syntax"},
	{B_NOT_A_MESSAGE, "Data is not a message"},
	{B_NO_TRANSLATOR, "No translator found"},
	{B_ILLEGAL_DATA, "Illegal data"},
	{B_FILE_ERROR, "File error"},
	{B_FILE_NOT_FOUND, "File not found"},
	{B_FILE_EXISTS, "File or directory already exists"},
	{B_ENTRY_NOT_FOUND, "No such file or directory"},
	{B_NAME_TOO_LONG, "File or directory name too long"},
	{B_NOT_A_DIRECTORY, "Not a directory"},
	{B_DIRECTORY_NOT_EMPTY, "Directory not empty"},
	{B_DEVICE_FULL, "No space left on device"},
	{B_READ_ONLY_DEVICE, "Read-only file system"},
	{B_IS_A_DIRECTORY, "Is a directory"},
	{B_NO_MORE_FDS, "Too many open files"},
	{B_CROSS_DEVICE_LINK, "Cross-device link"},
	{B_LINK_LIMIT, "Too many symbolic links"},
	{B_BUSTED_PIPE, "Broken pipe"},
	{B_UNSUPPORTED, "Operation not supported"},
};

}  // namespace

// Tries the kits' own table first, then the C library's errno texts, and last builds a text with
// the number, so the result is never null.
const char* kits_strerror(int code)
{
	for (const CodeText& entry : kTexts) {
		if (entry.code == code)
			return entry.text;
	}
	// errno values, given either way round.
	int error = code < 0 && code > -4096 ? -code : code;
	// Codes from -4095 to -1 were negated above, so -2 and 2 both look up errno 2. Codes further
	// below zero stay negative and skip the lookup, which also keeps INT_MIN from being negated.
	if (error > 0) {
		// Returns null for a number it does not know, which leads on to the numbered text.
		if (const char* text = strerrordesc_np(error))
			return text;
	}
	// One buffer per thread, so threads do not overwrite each other's text.
	static thread_local char unknown[48];
	// Prints the code as the caller gave it, with its sign; even the longest int fits easily in 48
	// bytes.
	snprintf(unknown, sizeof(unknown), "Unknown error %d", code);
	return unknown;
}
