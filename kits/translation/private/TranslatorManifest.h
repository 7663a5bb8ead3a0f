#ifndef LUMO_TRANSLATOR_MANIFEST_H
#define LUMO_TRANSLATOR_MANIFEST_H

// What the roster knows of a translator module without loading it
// (kit-internal): the `<name>.translator` file the build writes beside each
// module `<name>.so` from the module's own translator.
//
// The file is text, one field a line, the field's name and its values
// separated by tabs:
//
//   lumo-translator  1                   (the file format's version)
//   id               1
//   name, info       the translator's texts
//   version          100
//   input, output    type  group  quality  capability  MIME  name
//                    (type and group as 8 hex digits), one line per format
//   signature        offset  bytes  mask  (bytes and mask in hex; mask "-"
//                    compares every bit), one line per signature

#include <string>
#include <vector>

#include <TranslationDefs.h>

class BTranslator;

struct TranslatorManifest {
	struct Signature {
		int32 offset = 0;
		std::string bytes;
		std::string mask; // empty: every bit counts; else as long as bytes
	};

	translator_id id = 0;
	std::string name;
	std::string info;
	int32 version = 0;
	std::vector<translation_format> inputs;
	std::vector<translation_format> outputs;
	std::vector<Signature> signatures;

	// The manifest of a translator made by a module with that id.
	static TranslatorManifest Describe(const BTranslator& translator, translator_id id);

	// B_OK, or the error of opening or writing the file.
	status_t Write(const char* path) const;
	// B_OK; B_ENTRY_NOT_FOUND and the like when the file cannot be read;
	// B_BAD_DATA for a file of another version, without an id or with a
	// malformed line.
	static status_t Read(const char* path, TranslatorManifest* outManifest);

	// True when header (the data's first `length` bytes) matches one of the
	// signatures; false when there are none.
	bool Matches(const uint8* header, size_t length) const;
	// How many of the data's first bytes the signatures look at.
	size_t SignatureWindow() const;
	bool ReadsBitmaps() const;
	bool Produces(uint32 type) const;
};

#endif
