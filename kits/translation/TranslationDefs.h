#ifndef LUMO_TRANSLATION_DEFS_H
#define LUMO_TRANSLATION_DEFS_H

// The vocabulary shared by translators, the roster and their callers.

#include <SupportDefs.h>

// The roster's name for one translator. Ids start at 1; 0 names none.
typedef uint32 translator_id;

// The length of the text fields below, terminating zero included.
#define B_MIME_TYPE_LENGTH 256

// One format a translator reads or writes.
struct translation_format {
	uint32 type;      // the format's own code ('JPEG', B_TRANSLATOR_BITMAP, ...)
	uint32 group;     // the kind of data: B_TRANSLATOR_BITMAP for images
	float quality;    // 0..1: how well the translator keeps what the format holds
	float capability; // 0..1: how much of the format the translator covers
	char MIME[B_MIME_TYPE_LENGTH];
	char name[B_MIME_TYPE_LENGTH];
};

// What Identify learns about a stream, and what GetTranslatorInfo tells
// about a translator (then type and group are 0 and the figures its own).
struct translator_info {
	uint32 type;
	translator_id translator;
	uint32 group;
	float quality;
	float capability;
	char name[B_MIME_TYPE_LENGTH];
	char MIME[B_MIME_TYPE_LENGTH];
};

// A pattern that picks a translator from a file's first bytes: the data
// matches when, for each of the `length` bytes at `offset`, data & mask
// equals bytes & mask (a null mask compares every bit). A translator lists
// one per form its files start with; the roster loads a translator module
// only for data that matches one of them.
struct translator_signature {
	int32 offset;
	int32 length;
	const char* bytes;
	const char* mask;
};

#endif
