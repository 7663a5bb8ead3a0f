#ifndef LUMO_JPEG_TRANSLATOR_H
#define LUMO_JPEG_TRANSLATOR_H

// JPEG through libjpeg-turbo: decodes straight into B_RGB32 rows (B_GRAY8
// for grey files), upright by the EXIF orientation; writes B_RGB32 and
// B_RGBA32 bitmaps (alpha dropped) at the set quality, optionally
// progressive.

#include <cmath>
#include <memory>

#include <ImageTranslator.h>
#include <TranslatorSettings.h>

class JPEGTranslator : public ImageTranslator {
public:
	JPEGTranslator();

	status_t MakeConfigurationView(BMessage* ioExtension, BView** outView,
		BRect* outExtent) override;

	// Settings for the saves that follow, shared with the configuration
	// views; quality is clamped to 1..100.
	void SetQuality(int32 quality) { fSettings->SetValue("quality", quality); }
	int32 Quality() const { return int32(std::lround(fSettings->Value("quality"))); }
	void SetProgressive(bool progressive) { fSettings->SetValue("progressive", progressive); }
	bool Progressive() const { return fSettings->Value("progressive") != 0; }

protected:
	status_t IdentifyImage(BPositionIO* source, translator_info* outInfo) override;
	status_t Decode(BPositionIO* source, BPositionIO* destination) override;
	status_t Encode(BitmapReader& bitmap, uint32 type, BPositionIO* destination) override;

private:
	std::shared_ptr<TranslatorSettings> fSettings;
};

#endif
