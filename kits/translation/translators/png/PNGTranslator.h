#ifndef LUMO_PNG_TRANSLATOR_H
#define LUMO_PNG_TRANSLATOR_H

// PNG through libpng: every colour type and depth (16 bits scaled to 8,
// palettes expanded, tRNS made alpha), interlaced or not, upright by the
// eXIf orientation. Grey files without transparency decode to B_GRAY8,
// the others to B_RGB32, or B_RGBA32 when they carry alpha. Writes
// B_RGB32 (as RGB), B_RGBA32 (as RGBA) and B_GRAY8 bitmaps with the set
// compression level, optionally interlaced.

#include <cmath>
#include <memory>

#include <ImageTranslator.h>
#include <TranslatorSettings.h>

class PNGTranslator : public ImageTranslator {
public:
	PNGTranslator();

	// A session for an animated PNG (one whose animation has two frames
	// or more).
	status_t OpenFrames(BPositionIO* inSource, FrameSource** outFrames) override;

	status_t MakeConfigurationView(BMessage* ioExtension, BView** outView,
		BRect* outExtent) override;

	// Settings for the saves that follow, shared with the configuration
	// views: zlib's levels 0 (stored) .. 9 (smallest), clamped.
	void SetCompression(int32 level) { fSettings->SetValue("compression", level); }
	int32 Compression() const { return int32(std::lround(fSettings->Value("compression"))); }
	void SetInterlaced(bool interlaced) { fSettings->SetValue("interlaced", interlaced); }
	bool Interlaced() const { return fSettings->Value("interlaced") != 0; }

protected:
	status_t IdentifyImage(BPositionIO* source, translator_info* outInfo) override;
	status_t Decode(BPositionIO* source, BPositionIO* destination) override;
	status_t Encode(BitmapReader& bitmap, uint32 type, BPositionIO* destination) override;

private:
	std::shared_ptr<TranslatorSettings> fSettings;
};

#endif
