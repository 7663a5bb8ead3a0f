#ifndef LUMO_TRANSLATOR_H
#define LUMO_TRANSLATOR_H

// The base of every translator: one format (or a few) to and from the
// bitmap stream of TranslatorFormats.h.
//
// The contract a translator keeps:
//
// - Identify looks at the content, never at a name or a MIME hint. It reads
//   only what it needs from inSource, which is positioned at the start of
//   the data; the roster rewinds it before the next translator looks.
//   It returns
//     B_OK             the data is ours: outInfo filled (type, group,
//                      quality, capability, name, MIME of the format found),
//     B_NO_TRANSLATOR  "not mine": the roster asks the next translator,
//     B_ILLEGAL_DATA or B_BAD_DATA (or another error)  "mine but broken":
//                      the signature is ours but the header is unusable.
//                      Unless another translator whose signature matches
//                      claims the data, the roster reports that status,
//                      and a broken file is not handed on to the
//                      translators without signatures, which would guess.
//   outType is the format the caller wants out (0: any); a translator that
//   cannot produce it answers B_NO_TRANSLATOR.
//
// - Translate converts inSource (again at its start) into outType on
//   outDestination: B_TRANSLATOR_BITMAP decodes the translator's format,
//   its own format code encodes a bitmap stream. outType 0 means the
//   natural direction (decode the format, encode a bitmap). inInfo is what
//   Identify reported and may be null. It returns B_OK, B_NO_TRANSLATOR for
//   a pair of formats it does not handle, B_BAD_VALUE or B_NO_MEMORY for an
//   image beyond the limits (checked from the header before anything is
//   allocated; see translator_check_size), B_ILLEGAL_DATA for corrupt data,
//   or the destination's own write error.
//
//   A decoder writes the bitmap stream in the colour space closest to the
//   file (B_RGB32, B_RGBA32 with straight alpha, B_GRAY8, B_CMAP8), at full
//   size, upright (orientation tags applied). When outDestination is a
//   BBitmapStream the rows go straight into its bitmap (BitmapWriter does
//   that). A file cut short: the formats meant to be shown while they
//   arrive (JPEG, PNG, GIF) yield the rows that could be decoded, the rest
//   zero (JPEG: filled the way libjpeg fills), as long as at least one row
//   came; formats of fixed layout (BMP, TGA) fail with B_ILLEGAL_DATA.
//   Nothing is read or written out of bounds, whatever the data.
//
// - OutputFormats lists the translator's own format(s) first, then
//   B_TRANSLATOR_BITMAP; InputFormats lists what it reads (its formats, and
//   B_TRANSLATOR_BITMAP when it writes). The arrays belong to the
//   translator and live as long as it does.
//
// - MakeConfigurationView returns a new view (the caller owns it) with the
//   translator's settings, and may change outExtent to the size it wants.
//   Settings changed there apply to the following Translate calls in this
//   run. Translators without settings keep the default: B_NO_TRANSLATOR
//   and no view.
//
// - Signatures lists the patterns of the file's first bytes that can be
//   this translator's (see translator_signature): every file Identify
//   accepts must match one of them, or the roster would not load the
//   translator's module for it. The default lists none; such a translator
//   is asked only when no translator whose signature matches claims the
//   data. The array lives as long as the translator.
//
// Translators may be called from several threads at once; each call works
// on its own streams, and settings are read once at the start of a call.

#include <Rect.h>
#include <TranslationDefs.h>
#include <TranslatorFormats.h>

class BMessage;
class BPositionIO;
class BView;

class BTranslator {
public:
	BTranslator() = default;
	virtual ~BTranslator() = default;
	BTranslator(const BTranslator&) = delete;
	BTranslator& operator=(const BTranslator&) = delete;

	virtual const char* TranslatorName() const = 0;
	virtual const char* TranslatorInfo() const = 0;
	virtual int32 TranslatorVersion() const = 0;

	virtual const translation_format* InputFormats(int32* outCount) const = 0;
	virtual const translation_format* OutputFormats(int32* outCount) const = 0;

	virtual status_t Identify(BPositionIO* inSource, const translation_format* inFormat,
		BMessage* ioExtension, translator_info* outInfo, uint32 outType) = 0;
	virtual status_t Translate(BPositionIO* inSource, const translator_info* inInfo,
		BMessage* ioExtension, uint32 outType, BPositionIO* outDestination) = 0;

	virtual status_t MakeConfigurationView(BMessage* ioExtension, BView** outView,
		BRect* outExtent);

	virtual const translator_signature* Signatures(int32* outCount) const;
};

#endif
