#include <BuiltinTranslators.h>

#include "translators/HeifTranslator.h"
#include "translators/JxlTranslator.h"
#include "translators/TiffTranslator.h"
#include "translators/WebpTranslator.h"

// One row per translator, ids fixed: they are what the save panel's
// messages carry. Keep the rows in id order, before the end marker.

namespace {

const builtin_translator kBuiltins[] = {
	{6, "TIFF", []() -> BTranslator* { return new TiffTranslator; }},
	{7, "WebP", []() -> BTranslator* { return new WebpTranslator; }},
	{8, "HEIF/AVIF", []() -> BTranslator* { return new HeifTranslator; }},
	{9, "JPEG XL", []() -> BTranslator* { return new JxlTranslator; }},
	{0, nullptr, nullptr}, // end marker
};

} // namespace

const builtin_translator* builtin_translators(int32* outCount)
{
	int32 count = 0;
	while (kBuiltins[count].make != nullptr)
		count++;
	*outCount = count;
	return kBuiltins;
}
