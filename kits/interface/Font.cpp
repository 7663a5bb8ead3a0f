/*
 * Turns a font's family, style and size into cairo fonts and does the measuring and truncating of
 * text. Names go through fontconfig, which answers with the nearest font it has, so the setters
 * compare the family before accepting an answer. The cairo objects are kept in one process-wide
 * cache: faces by name, scaled fonts by face and size. Its mutex covers just the map accesses, and
 * the slow lookups run outside it.
 */
#include <Font.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include "FontEngine.h"

namespace {

// Made at compile time, so they are there before any other static object's
// constructor runs.
constexpr BFont kPlainFont;
constexpr BFont kBoldFont("DejaVu Sans", "Bold", B_BOLD_FACE, 12.0f);
constexpr BFont kFixedFont("DejaVu Sans Mono", "Book", B_REGULAR_FACE, 12.0f);

// Owns the cairo objects in its maps, and entries are never removed. The pointers handed out are
// borrowed; callers must not destroy them.
struct FontCache {
	std::mutex lock;
	std::map<std::string, cairo_font_face_t*> faces;
	std::map<std::pair<cairo_font_face_t*, float>, cairo_scaled_font_t*> scaled;
	cairo_font_options_t* options = nullptr;
};

FontCache& cache()
{
	// Kept for the life of the process, like the fonts it hands out.
	static FontCache* sCache = [] {
		FcInit();
		FontCache* c = new FontCache;
		c->options = cairo_font_options_create();
		cairo_font_options_set_antialias(c->options, CAIRO_ANTIALIAS_GRAY);
		cairo_font_options_set_hint_style(c->options, CAIRO_HINT_STYLE_SLIGHT);
		// Whole-pixel advances, so that widths add up the way text is drawn.
		cairo_font_options_set_hint_metrics(c->options, CAIRO_HINT_METRICS_ON);
		return c;
	}();
	return *sCache;
}

void copy_name(char* to, const char* from, size_t size)
{
	// Cuts names that are too long and leaves room for the terminator; size must be at least 1.
	// The cut is by bytes.
	size_t length = std::min(strlen(from), size - 1);
	// Source and target may be the same array, as when a font is set from itself, so memcpy won't
	// do.
	memmove(to, from, length);
	to[length] = '\0';
}

// Asks fontconfig for family and style (or weight and slant when style is
// null). Fills what it found; null when nothing matched.
FcPattern* match(const char* family, const char* style, int weight, int slant)
{
	// Called for its side effect: the first call initialises fontconfig.
	cache();
	FcPattern* pattern = FcPatternCreate();
	if (pattern == nullptr)
		return nullptr;
	FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
	if (style != nullptr) {
		FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style));
	} else {
		FcPatternAddInteger(pattern, FC_WEIGHT, weight);
		FcPatternAddInteger(pattern, FC_SLANT, slant);
	}
	// Substitution and defaults have to be applied before FcFontMatch(), which expects a completed
	// pattern.
	FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	FcResult result;
	FcPattern* found = FcFontMatch(nullptr, pattern, &result);
	FcPatternDestroy(pattern);
	return found;
}

// Returns a copy because the string fontconfig hands out belongs to the pattern and dies with it.
// A missing entry gives an empty string.
std::string pattern_string(FcPattern* pattern, const char* object)
{
	FcChar8* value = nullptr;
	if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr)
		return std::string();
	return reinterpret_cast<const char*>(value);
}

uint16 face_of(FcPattern* pattern)
{
	// These stand if the pattern lacks an entry, as FcPatternGetInteger() then leaves the variable
	// alone.
	int weight = FC_WEIGHT_REGULAR;
	int slant = FC_SLANT_ROMAN;
	FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
	FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
	uint16 face = 0;
	if (weight >= FC_WEIGHT_DEMIBOLD)
		face |= B_BOLD_FACE;
	if (slant != FC_SLANT_ROMAN)
		face |= B_ITALIC_FACE;
	return face != 0 ? face : static_cast<uint16>(B_REGULAR_FACE);
}

cairo_font_face_t* face_for(const char* family, const char* style)
{
	FontCache& c = cache();
	// The newline keeps the two names apart, so that "A B" with "C" and "A" with "B C" get
	// different keys.
	std::string key = std::string(family) + '\n' + style;
	{
		std::lock_guard<std::mutex> lock(c.lock);
		auto it = c.faces.find(key);
		if (it != c.faces.end())
			return it->second;
	}
	FcPattern* found = match(family, style, 0, 0);
	// Falls back to a generic sans-serif, and below to cairo's built-in toy face, so that a face
	// is always stored.
	if (found == nullptr)
		found = match("sans-serif", nullptr, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN);
	cairo_font_face_t* face = nullptr;
	if (found != nullptr) {
		face = cairo_ft_font_face_create_for_pattern(found);
		// The cairo face keeps its own hold on the pattern, so ours can go.
		FcPatternDestroy(found);
	} else {
		face = cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL,
		                                  CAIRO_FONT_WEIGHT_NORMAL);
	}
	std::lock_guard<std::mutex> lock(c.lock);
	// Another thread may have stored the same key while the lock was free. Then emplace() inserts
	// nothing, our face is dropped and everybody shares the first one.
	auto inserted = c.faces.emplace(key, face);
	if (!inserted.second)
		cairo_font_face_destroy(face);
	return inserted.first->second;
}

// Byte offsets where each UTF-8 character of text starts, and its end.
std::vector<size_t> character_starts(const std::string& text)
{
	std::vector<size_t> starts;
	for (size_t i = 0; i < text.size(); i++) {
		// Bytes of the form 10xxxxxx continue a character. A two-byte character followed by "a"
		// gives the starts 0 and 2, then the end 3.
		if ((static_cast<uint8>(text[i]) & 0xc0) != 0x80)
			starts.push_back(i);
	}
	starts.push_back(text.size());
	return starts;
}

} // namespace

const BFont* be_plain_font = &kPlainFont;
const BFont* be_bold_font = &kBoldFont;
const BFont* be_fixed_font = &kFixedFont;

cairo_scaled_font_t* font_engine_scaled_font(const BFont& font)
{
	FontCache& c = cache();
	// Must run before the lock below is taken, since face_for() locks the same mutex and it isn't
	// recursive.
	cairo_font_face_t* face = face_for(font.FamilyName(), font.StyleName());
	// A size of 0 would give a matrix that can't be inverted, which cairo rejects, so tiny sizes
	// are measured at 0.5.
	float size = std::clamp(font.Size(), 0.5f, 2048.0f);
	{
		std::lock_guard<std::mutex> lock(c.lock);
		auto it = c.scaled.find({face, size});
		if (it != c.scaled.end())
			return it->second;
	}
	cairo_matrix_t matrix, identity;
	cairo_matrix_init_scale(&matrix, size, size);
	cairo_matrix_init_identity(&identity);
	cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &matrix, &identity, c.options);
	std::lock_guard<std::mutex> lock(c.lock);
	// As in face_for(), the first of two racing threads wins and the other's font is destroyed.
	auto inserted = c.scaled.emplace(std::make_pair(face, size), scaled);
	if (!inserted.second)
		cairo_scaled_font_destroy(scaled);
	return inserted.first->second;
}

BFont::BFont(const BFont* font)
{
	if (font != nullptr)
		*this = *font;
}

// Looks up the pair and changes the font only on success. A null or empty family keeps the current
// one; a null style asks for regular weight, upright.
status_t BFont::SetFamilyAndStyle(const char* family, const char* style)
{
	if (family == nullptr || family[0] == '\0')
		family = fFamily;
	FcPattern* found = match(family, style, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN);
	if (found == nullptr)
		return B_NAME_NOT_FOUND;
	std::string foundFamily = pattern_string(found, FC_FAMILY);
	// A different family means fontconfig offered a substitute, which counts as not found. Case is
	// ignored.
	if (strcasecmp(foundFamily.c_str(), family) != 0) {
		FcPatternDestroy(found);
		return B_NAME_NOT_FOUND;
	}
	std::string foundStyle = pattern_string(found, FC_STYLE);
	copy_name(fFamily, foundFamily.c_str(), sizeof(fFamily));
	copy_name(fStyle, foundStyle.c_str(), sizeof(fStyle));
	fFace = face_of(found);
	FcPatternDestroy(found);
	return B_OK;
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
	if (family != nullptr)
		copy_name(*family, fFamily, sizeof(font_family));
	if (style != nullptr)
		copy_name(*style, fStyle, sizeof(font_style));
}

void BFont::SetFace(uint16 face)
{
	int weight = (face & B_BOLD_FACE) != 0 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
	int slant = (face & B_ITALIC_FACE) != 0 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
	FcPattern* found = match(fFamily, nullptr, weight, slant);
	if (found != nullptr) {
		std::string foundStyle = pattern_string(found, FC_STYLE);
		// The style name is taken only from the same family; a substitute's style might not exist
		// in this one.
		if (strcasecmp(pattern_string(found, FC_FAMILY).c_str(), fFamily) == 0)
			copy_name(fStyle, foundStyle.c_str(), sizeof(fStyle));
		FcPatternDestroy(found);
	}
	fFace = face != 0 ? face : static_cast<uint16>(B_REGULAR_FACE);
}

void BFont::SetSize(float size)
{
	// NaN and infinities are ignored and the old size stays; other values are clamped to 0 to
	// 2048.
	if (std::isfinite(size))
		fSize = std::clamp(size, 0.0f, 2048.0f);
}

void BFont::SetTo(const BFont& font, uint32 mask)
{
	if ((mask & B_FONT_FAMILY_AND_STYLE) != 0) {
		copy_name(fFamily, font.fFamily, sizeof(fFamily));
		copy_name(fStyle, font.fStyle, sizeof(fStyle));
		fFace = font.fFace;
	}
	if ((mask & B_FONT_SIZE) != 0)
		fSize = font.fSize;
	if ((mask & B_FONT_SHEAR) != 0)
		fShear = font.fShear;
	if ((mask & B_FONT_ROTATION) != 0)
		fRotation = font.fRotation;
	if ((mask & B_FONT_SPACING) != 0)
		fSpacing = font.fSpacing;
	// Copying family and style already brought the face along. SetFace() looks for a matching
	// style, so it runs only for a real change.
	if ((mask & B_FONT_FACE) != 0 && (mask & B_FONT_FAMILY_AND_STYLE) == 0 && font.fFace != fFace) {
		SetFace(font.fFace);
	}
	if ((mask & B_FONT_FLAGS) != 0)
		fFlags = font.fFlags;
}

float BFont::StringWidth(const char* string) const
{
	return StringWidth(string, string != nullptr ? static_cast<int32>(strlen(string)) : 0);
}

float BFont::StringWidth(const char* string, int32 length) const
{
	return font_engine_string_width(*this, string, length);
}

void BFont::GetStringWidths(const char* strings[], const int32 lengths[], int32 count,
                            float widths[]) const
{
	for (int32 i = 0; i < count; i++)
		widths[i] = StringWidth(strings[i], lengths[i]);
}

void BFont::GetHeight(font_height* height) const
{
	if (height == nullptr)
		return;
	// The engine clamps sizes up to 0.5, so without this an empty font would report a small
	// height.
	if (fSize <= 0) {
		*height = {0, 0, 0};
		return;
	}
	cairo_font_extents_t extents;
	cairo_scaled_font_extents(font_engine_scaled_font(*this), &extents);
	height->ascent = static_cast<float>(extents.ascent);
	height->descent = static_cast<float>(extents.descent);
	height->leading =
	    std::max(0.0f, static_cast<float>(extents.height - extents.ascent - extents.descent));
}

// Replaces the text with the longest shortened form that fits, and leaves text that already fits
// alone. If nothing fits, the ellipsis alone remains, even when it is wider than the width.
void BFont::TruncateString(std::string* text, uint32 mode, float width) const
{
	if (text == nullptr || StringWidth(text->c_str()) <= width)
		return;
	static const char kEllipsis[] = "\xe2\x80\xa6";
	// Cut between what reads as characters, where the text allows it.
	std::vector<size_t> starts = font_engine_cut_points(*text);
	if (starts.empty())
		starts = character_starts(*text);
	// The list also holds the end of the text, hence one less.
	int32 characters = static_cast<int32>(starts.size()) - 1;

	// The text with `keep' characters left, cut where the mode says.
	auto shortened = [&](int32 keep) {
		int32 head = keep, tail = 0;
		if (mode == B_TRUNCATE_BEGINNING) {
			head = 0;
			tail = keep;
		} else if (mode == B_TRUNCATE_MIDDLE || mode == B_TRUNCATE_SMART) {
			// The head gets the odd character: keeping 5 leaves 3 in front and 2 behind.
			head = (keep + 1) / 2;
			tail = keep - head;
		}
		return text->substr(0, starts[head]) + kEllipsis + text->substr(starts[characters - tail]);
	};
	// Binary search for the largest count that fits, taking the width to grow with the count. At
	// least one character always goes, so high starts one below the total.
	int32 low = 0, high = characters - 1;
	while (low < high) {
		// Rounds up so that low moves on: with low 3 and high 4, rounding down would try 3
		// forever.
		int32 mid = (low + high + 1) / 2;
		if (StringWidth(shortened(mid).c_str()) <= width)
			low = mid;
		else
			high = mid - 1;
	}
	*text = shortened(low);
}

bool BFont::operator==(const BFont& other) const
{
	// Sizes and angles are compared exactly, so fonts that differ by a rounding error are unequal.
	return strcmp(fFamily, other.fFamily) == 0 && strcmp(fStyle, other.fStyle) == 0 &&
	       fSize == other.fSize && fShear == other.fShear && fRotation == other.fRotation &&
	       fFlags == other.fFlags && fFace == other.fFace && fSpacing == other.fSpacing;
}
