#ifndef LUMO_JPEG_TRANSLATOR_H
#define LUMO_JPEG_TRANSLATOR_H

// JPEG through libjpeg-turbo: decodes straight into B_RGB32 rows (B_GRAY8
// for grey files), upright by the EXIF orientation; writes B_RGB32 and
// B_RGBA32 bitmaps (alpha dropped) at the set quality, optionally
// progressive.

#include <atomic>

#include <ImageTranslator.h>

class JPEGTranslator : public ImageTranslator {
public:
	JPEGTranslator();

	status_t MakeConfigurationView(BMessage* ioExtension, BView** outView,
		BRect* outExtent) override;

	// Settings for the saves that follow; quality is clamped to 1..100.
	void SetQuality(int32 quality);
	int32 Quality() const { return fQuality.load(); }
	void SetProgressive(bool progressive) { fProgressive.store(progressive); }
	bool Progressive() const { return fProgressive.load(); }

protected:
	status_t IdentifyImage(BPositionIO* source, translator_info* outInfo) override;
	status_t Decode(BPositionIO* source, BPositionIO* destination) override;
	status_t Encode(BitmapReader& bitmap, uint32 type, BPositionIO* destination) override;

private:
	std::atomic<int32> fQuality{90};
	std::atomic<bool> fProgressive{false};
};

#endif
