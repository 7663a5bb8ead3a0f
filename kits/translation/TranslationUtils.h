#ifndef LUMO_TRANSLATION_UTILS_H
#define LUMO_TRANSLATION_UTILS_H

// Shortcuts for the common case: turn a file, a stream or a resource into
// a bitmap through a roster (null: the default one).

#include <SupportDefs.h>

class BBitmap;
class BPositionIO;
class BTranslatorRoster;

class BTranslationUtils {
public:
	// A new bitmap the caller owns, or null when nothing could decode it.
	static BBitmap* GetBitmap(const char* path, BTranslatorRoster* roster = nullptr);
	// Reads from the stream's current position.
	static BBitmap* GetBitmap(BPositionIO* stream, BTranslatorRoster* roster = nullptr);
	// From the running application's resources, by type and name.
	static BBitmap* GetBitmap(uint32 type, const char* name, BTranslatorRoster* roster = nullptr);
	static BBitmap* GetBitmapFile(const char* path, BTranslatorRoster* roster = nullptr);

	// The status of the last GetBitmap call in this thread (B_OK after a
	// success), for callers that want to tell "not an image" from "broken".
	// B_PARTIAL_READ when the file was cut short: the bitmap was returned
	// all the same, with the rows that came and the rest zero.
	static status_t LastStatus();

private:
	BTranslationUtils() = delete;
};

#endif
