#ifndef LUMO_LIBRARY_TRANSLATOR_H
#define LUMO_LIBRARY_TRANSLATOR_H

#include <Translator.h>

#include <vector>

// The part the TIFF, WebP, HEIF/AVIF and JPEG XL translators share: the
// format lists, Identify by the file's first bytes, and Translate sending
// files of the format to Decode and bitmap streams to Encode.
class LibraryTranslator : public BTranslator {
public:
	const translation_format* InputFormats(int32* outCount) const override;
	const translation_format* OutputFormats(int32* outCount) const override;

	status_t Identify(BPositionIO* inSource, const translation_format* inFormat,
		BMessage* ioExtension, translator_info* outInfo, uint32 outType) override;
	status_t Translate(BPositionIO* inSource, const translator_info* inInfo,
		BMessage* ioExtension, uint32 outType, BPositionIO* outDestination) override;
	const translator_signature* Signatures(int32* outCount) const override;

	// How many bytes Recognize wants to see.
	static constexpr size_t kHeaderBytes = 64;

	// A bitmap-group format for the lists.
	static translation_format MakeFormat(uint32 type, float quality, float capability,
		const char* mime, const char* name);

protected:
	// The patterns of the file's first bytes this translator may claim
	// (see Translator.h); the byte strings must outlive the translator.
	void DeclareSignatures(std::vector<translator_signature> signatures)
	{
		fSignatures = std::move(signatures);
	}

	// `readable` are the file formats read, `writable` those written (own
	// format first); the bitmap stream is added to both lists here.
	LibraryTranslator(std::vector<translation_format> readable,
		std::vector<translation_format> writable);

	// The type code of the format whose signature starts `header`, or 0.
	virtual uint32 Recognize(const uint8* header, size_t length) const = 0;
	// Decodes inSource, positioned at the file's start, into a bitmap stream.
	virtual status_t Decode(BPositionIO* inSource, BPositionIO* outDestination) = 0;
	// Encodes the bitmap stream inSource as `type`, one of the writable formats.
	virtual status_t Encode(BPositionIO* inSource, uint32 type, BPositionIO* outDestination) = 0;

private:
	std::vector<translator_signature> fSignatures;
	const translation_format* _Readable(uint32 type) const;
	const translation_format* _Writable(uint32 type) const;

	std::vector<translation_format> fInputs;
	std::vector<translation_format> fOutputs;
	size_t fReadableCount;
	size_t fWritableCount;
};

#endif
