#ifndef LUMO_LIBRARY_TRANSLATOR_H
#define LUMO_LIBRARY_TRANSLATOR_H

#include <memory>
#include <vector>

#include <LibraryCodec.h>
#include <Translator.h>
#include <TranslatorSettings.h>

// The translator over a codec library (TIFF, WebP, HEIF/AVIF, JPEG XL):
// the format lists, Identify by the file's first bytes, Translate sending
// files of the format to the codec's decode and bitmap streams to its
// encode, and a settings view over the codec's settings. Made from the
// codec's description: LibraryTranslator(TiffCodec::Description()).
class LibraryTranslator : public BTranslator {
public:
	explicit LibraryTranslator(LibraryCodec codec);

	const char* TranslatorName() const override { return fCodec.name; }
	const char* TranslatorInfo() const override { return fCodec.info; }
	int32 TranslatorVersion() const override { return fCodec.version; }
	const translation_format* InputFormats(int32* outCount) const override;
	const translation_format* OutputFormats(int32* outCount) const override;

	status_t Identify(BPositionIO* inSource, const translation_format* inFormat,
		BMessage* ioExtension, translator_info* outInfo, uint32 outType) override;
	status_t Translate(BPositionIO* inSource, const translator_info* inInfo,
		BMessage* ioExtension, uint32 outType, BPositionIO* outDestination) override;
	const translator_signature* Signatures(int32* outCount) const override;
	status_t OpenFrames(BPositionIO* inSource, FrameSource** outFrames) override;

	// A view of the codec's controls over the translator's settings.
	status_t MakeConfigurationView(BMessage* ioExtension, BView** outView,
		BRect* outExtent) override;

	// Shared with the configuration views; read at the start of each save.
	TranslatorSettings& Settings() { return *fSettings; }

	// How many bytes recognize wants to see.
	static constexpr size_t kHeaderBytes = 64;

	// A bitmap-group format for the lists.
	static translation_format MakeFormat(uint32 type, float quality, float capability,
		const char* mime, const char* name);

private:
	const translation_format* _Readable(uint32 type) const;
	const translation_format* _Writable(uint32 type) const;

	LibraryCodec fCodec;
	std::shared_ptr<TranslatorSettings> fSettings;
	std::vector<translation_format> fInputs;
	std::vector<translation_format> fOutputs;
};

#endif
