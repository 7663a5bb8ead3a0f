#ifndef LUMO_HEIF_TRANSLATOR_H
#define LUMO_HEIF_TRANSLATOR_H

#include <LibraryTranslator.h>
#include <TranslatorSettings.h>

#include <memory>

// HEIF (HEVC) and AVIF (AV1) through libheif. Writes the formats whose
// encoders this machine has, HEIF first. Setting: "quality" (0 to 100).
class HeifTranslator : public LibraryTranslator {
public:
	HeifTranslator();

	const char* TranslatorName() const override;
	const char* TranslatorInfo() const override;
	int32 TranslatorVersion() const override { return 100; }

	// A LibrarySettingsView over the translator's settings.
	status_t MakeConfigurationView(BMessage* ioExtension, BView** outView,
		BRect* outExtent) override;

	// Shared with the configuration views; read at the start of each save.
	TranslatorSettings& Settings() { return *fSettings; }

protected:
	uint32 Recognize(const uint8* header, size_t length) const override;
	status_t Decode(BPositionIO* inSource, BPositionIO* outDestination) override;
	status_t Encode(BPositionIO* inSource, uint32 type, BPositionIO* outDestination) override;

private:
	std::shared_ptr<TranslatorSettings> fSettings;
};

#endif
