#ifndef LUMO_LIBRARY_CODEC_H
#define LUMO_LIBRARY_CODEC_H

// What a translator over one codec library (TIFF, WebP, HEIF/AVIF, JPEG XL)
// says of its format; LibraryTranslator does the rest. Each codec gives one
// (TiffCodec::Description(), ...).

#include <vector>

#include <SettingsControl.h>
#include <TranslationDefs.h>

class BPositionIO;
class BitmapReader;
class BitmapWriter;
class FrameSource;
class TranslatorSettings;

struct LibraryCodec {
	struct Setting {
		const char* name;
		double initial;
		double minimum;
		double maximum;
	};

	const char* name;
	const char* info;
	int32 version;
	// The file formats read, and those written (own format first; the
	// bitmap stream is added by the translator).
	std::vector<translation_format> readable;
	std::vector<translation_format> writable;
	// The byte strings must live as long as the program.
	std::vector<translator_signature> signatures;
	std::vector<Setting> settings;
	// The settings view's controls, one per setting the user may change.
	std::vector<SettingsControl> controls;

	// The type code of the format whose signature starts header, or 0.
	uint32 (*recognize)(const uint8* header, size_t length);
	// Decodes source, positioned at the file's start.
	status_t (*decode)(BPositionIO* source, BitmapWriter& out);
	// Encodes as type, one of the writable formats, with the settings read
	// once at the start.
	status_t (*encode)(BitmapReader& in, uint32 type, const TranslatorSettings& settings,
	                   BPositionIO* destination);
	// Starts a frame session over source (taken, at the file's start) for
	// an animation; null for a codec of still pictures.
	status_t (*openFrames)(BPositionIO* source, FrameSource** outFrames) = nullptr;
};

#endif
