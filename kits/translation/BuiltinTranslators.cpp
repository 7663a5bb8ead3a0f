/*
 * Holds a constant table that pairs each translator's id and short name with a function that
 * creates it, and hands that table out with its row count. No translator is constructed until a
 * caller runs a row's make function.
 */
#include <BuiltinTranslators.h>

#include "translators/BMPTranslator.h"
#include "translators/GIFTranslator.h"
#include "translators/HeifTranslator.h"
#include "translators/JPEGTranslator.h"
#include "translators/JxlTranslator.h"
#include "translators/PNGTranslator.h"
#include "translators/TGATranslator.h"
#include "translators/TiffTranslator.h"
#include "translators/WebpTranslator.h"
#include "translators/ico/ICOTranslator.h"
#include "translators/jpeg2000/JPEG2000Translator.h"
#include "translators/netpbm/NetpbmTranslator.h"
#include "translators/qoi/QOITranslator.h"
#include "translators/raw/CameraRawTranslator.h"
#include "translators/svg/SVGTranslator.h"

// One row per translator, ids fixed: they are what the save panel's
// messages carry. Keep the rows in id order, before the end marker.

namespace {

// Gives every translator class a plain function of one signature, which is what lets a constant
// table hold them.
template <class T>
BTranslator* make()
{
	return new T();
}

const builtin_translator kBuiltins[] = {
	{1, "JPEG", make<JPEGTranslator>},
	{2, "PNG", make<PNGTranslator>},
	{3, "GIF", make<GIFTranslator>},
	{4, "BMP", make<BMPTranslator>},
	{5, "TGA", make<TGATranslator>},
	{6, "TIFF", make<TiffTranslator>},
	{7, "WebP", make<WebpTranslator>},
	{8, "HEIF/AVIF", make<HeifTranslator>},
	{9, "JPEG XL", make<JxlTranslator>},
	{10, "Netpbm", make<NetpbmTranslator>},
	{11, "QOI", make<QOITranslator>},
	{12, "ICO/CUR", make<ICOTranslator>},
	{13, "JPEG 2000", make<JPEG2000Translator>},
	{14, "SVG", make<SVGTranslator>},
	{15, "Camera raw", make<CameraRawTranslator>},
	{0, nullptr, nullptr}, // end marker
};

} // namespace

const builtin_translator* builtin_translators(int32* outCount)
{
	int32 count = 0;
	// The null make ends the count, so the marker is left out and a row without a function would
	// hide those after it. outCount must not be null.
	while (kBuiltins[count].make != nullptr)
		count++;
	*outCount = count;
	return kBuiltins;
}
