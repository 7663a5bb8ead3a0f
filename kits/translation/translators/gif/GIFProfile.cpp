#include "GIFProfile.h"

#include <cstring>

#include <gif_lib.h>

#include <ColorTransform.h>

namespace {

// ICC profiles run to a few kilobytes, a big one to a few megabytes.
const size_t kMaxProfileSize = 16 * 1024 * 1024;

} // namespace

bool GIFProfile::Opens(int code, const uint8* block)
{
	return code == APPLICATION_EXT_FUNC_CODE && block != nullptr && block[0] == 11 &&
	       memcmp(block + 1, "ICCRGBG1012", 11) == 0;
}

bool GIFProfile::ReadRest(GifFileType* gif)
{
	std::vector<uint8> bytes;
	bool tooBig = false;
	for (GifByteType* block = nullptr;;) {
		if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
			return false;
		if (block == nullptr)
			break;
		if (bytes.size() + block[0] > kMaxProfileSize)
			tooBig = true;
		if (!tooBig)
			bytes.insert(bytes.end(), block + 1, block + 1 + block[0]);
	}
	// ImageMagick repeats the profile before every frame: the transform
	// made for it holds until another comes.
	if (!tooBig && !bytes.empty() && bytes != fBytes) {
		fBytes = std::move(bytes);
		fTransform.reset();
		fTransformMade = false;
	}
	return true;
}

void GIFProfile::ConvertPalette(uint8 palette[256][4])
{
	if (fBytes.empty())
		return;
	if (!fTransformMade) {
		fTransform =
		    ColorTransform::ForProfile(fBytes.data(), fBytes.size(), ColorTransform::kBGRA8);
		fTransformMade = true;
	}
	if (fTransform != nullptr)
		fTransform->ConvertRow(palette, palette, 256);
}
