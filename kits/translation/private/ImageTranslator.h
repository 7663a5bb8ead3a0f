#ifndef LUMO_IMAGE_TRANSLATOR_H
#define LUMO_IMAGE_TRANSLATOR_H

// The common part of the image translators (kit-internal): the format
// lists, the choice of direction, and the bitmap-stream side of Identify
// and Translate. A translator for one file format derives from it and
// supplies the format-specific parts:
//
//   IdentifyImage  the file's signature and header: B_OK with outInfo's
//                  type, name and MIME set, B_NO_TRANSLATOR when the data is
//                  not this format, B_ILLEGAL_DATA when it is but the header
//                  is unusable (see Translator.h);
//   Decode         the file into the bitmap stream (use BitmapWriter);
//   Encode         a bitmap into the file format (use BitmapReader); the
//                  default answers B_NO_TRANSLATOR, for read-only formats.
//
// The first output format given to the constructor is the translator's
// own; B_TRANSLATOR_BITMAP is added after the own formats, and to the
// inputs when the translator writes.

#include <vector>

#include <Translator.h>

class BitmapReader;

class ImageTranslator : public BTranslator {
public:
	// own: the file formats this translator reads (and writes, when
	// writes is true), own format first; group is filled in.
	ImageTranslator(const char* name, const char* info, int32 version,
		std::vector<translation_format> own, bool writes);

	const char* TranslatorName() const override { return fName; }
	const char* TranslatorInfo() const override { return fInfo; }
	int32 TranslatorVersion() const override { return fVersion; }
	const translation_format* InputFormats(int32* outCount) const override;
	const translation_format* OutputFormats(int32* outCount) const override;

	status_t Identify(BPositionIO* inSource, const translation_format* inFormat,
		BMessage* ioExtension, translator_info* outInfo, uint32 outType) override;
	status_t Translate(BPositionIO* inSource, const translator_info* inInfo,
		BMessage* ioExtension, uint32 outType, BPositionIO* outDestination) override;
	const translator_signature* Signatures(int32* outCount) const override;

	// The description of the bitmap stream format every translator lists.
	static const translation_format kBitmapFormat;

protected:
	// The patterns of the file's first bytes this translator may claim
	// (see Translator.h); the byte strings must outlive the translator.
	void DeclareSignatures(std::vector<translator_signature> signatures)
	{
		fSignatures = std::move(signatures);
	}

	virtual status_t IdentifyImage(BPositionIO* source, translator_info* outInfo) = 0;
	virtual status_t Decode(BPositionIO* source, BPositionIO* destination) = 0;
	virtual status_t Encode(BitmapReader& bitmap, uint32 type, BPositionIO* destination);

	// Fills outInfo from the own format of that type (the first when 0).
	void FillInfo(translator_info* outInfo, uint32 type = 0) const;
	bool Writes() const { return fWrites; }

private:
	std::vector<translator_signature> fSignatures;
	bool _IsOwnType(uint32 type) const;

	const char* fName;
	const char* fInfo;
	int32 fVersion;
	bool fWrites;
	std::vector<translation_format> fInputs;
	std::vector<translation_format> fOutputs;
};

// Helpers for decoders reading a BPositionIO.

// Reads exactly size bytes at position: B_OK, or B_ILLEGAL_DATA when the
// data ends first (or a read error's status).
status_t read_exactly_at(BPositionIO* source, off_t position, void* buffer, size_t size);
// Writes all of size bytes to the destination's current position.
status_t write_all(BPositionIO* destination, const void* data, size_t size);

#endif
