#include "FontEngine.h"
#include "ThreadStart.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

namespace {

// Layouts kept for the texts measured and drawn last: a control measures
// its label and then draws it, a truncation measures the same text several
// times, and a window redraws the same labels again and again.
const size_t kKeptLayouts = 512;
// Widths of texts measured and not drawn (a menu's widest label, a column
// fitted to its entries): a few bytes each, where a layout kept for them
// would hold its glyphs too.
const size_t kKeptWidths = 4096;

struct TextEngine {
	std::mutex lock;
	PangoFontMap* fontMap = nullptr;
	PangoContext* context = nullptr;
	// By family and style.
	std::map<std::string, PangoFontDescription*> descriptions;
	// By family, style, size and text: the texts drawn.
	std::unordered_map<std::string, PangoLayout*> layouts;
	// By the same key: the texts only measured, laid out in `scratch`.
	std::unordered_map<std::string, float> widths;
	PangoLayout* scratch = nullptr;
};

TextEngine& engine()
{
	// Kept for the life of the process, like the fonts it hands out.
	static TextEngine* sEngine = [] {
		FcInit();
		TextEngine* e = new TextEngine;
		e->fontMap = pango_cairo_font_map_new();
		e->context = pango_font_map_create_context(e->fontMap);
		cairo_font_options_t* options = cairo_font_options_create();
		cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
		cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
		// Whole-pixel advances, so that widths add up the way text is drawn.
		cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
		pango_cairo_context_set_font_options(e->context, options);
		cairo_font_options_destroy(options);
		pango_context_set_round_glyph_positions(e->context, TRUE);
		return e;
	}();
	return *sEngine;
}

PangoWeight pango_weight(int fcWeight)
{
	return static_cast<PangoWeight>(std::clamp(FcWeightToOpenType(fcWeight), 100, 1000));
}

PangoStretch pango_stretch(int fcWidth)
{
	static const struct {
		int width;
		PangoStretch stretch;
	} kStretches[] = {
	    {FC_WIDTH_ULTRACONDENSED, PANGO_STRETCH_ULTRA_CONDENSED},
	    {FC_WIDTH_EXTRACONDENSED, PANGO_STRETCH_EXTRA_CONDENSED},
	    {FC_WIDTH_CONDENSED, PANGO_STRETCH_CONDENSED},
	    {FC_WIDTH_SEMICONDENSED, PANGO_STRETCH_SEMI_CONDENSED},
	    {FC_WIDTH_NORMAL, PANGO_STRETCH_NORMAL},
	    {FC_WIDTH_SEMIEXPANDED, PANGO_STRETCH_SEMI_EXPANDED},
	    {FC_WIDTH_EXPANDED, PANGO_STRETCH_EXPANDED},
	    {FC_WIDTH_EXTRAEXPANDED, PANGO_STRETCH_EXTRA_EXPANDED},
	    {FC_WIDTH_ULTRAEXPANDED, PANGO_STRETCH_ULTRA_EXPANDED},
	};
	PangoStretch best = PANGO_STRETCH_NORMAL;
	int distance = 1 << 30;
	for (const auto& s : kStretches) {
		if (std::abs(s.width - fcWidth) < distance) {
			distance = std::abs(s.width - fcWidth);
			best = s.stretch;
		}
	}
	return best;
}

// What Pango is asked for: the family, and the weight, slant and width of
// the face fontconfig gives for the font's style, so that Pango picks the
// very face the metrics come from and goes elsewhere only for characters
// that face lacks. Called with the engine locked.
const PangoFontDescription* description_for(TextEngine& e, const BFont& font)
{
	std::string key = std::string(font.FamilyName()) + '\n' + font.StyleName();
	auto it = e.descriptions.find(key);
	if (it != e.descriptions.end())
		return it->second;
	int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
	if (FcPattern* pattern = FcPatternCreate()) {
		FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.FamilyName()));
		FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(font.StyleName()));
		FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
		FcDefaultSubstitute(pattern);
		FcResult result;
		if (FcPattern* found = FcFontMatch(nullptr, pattern, &result)) {
			FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
			FcPatternGetInteger(found, FC_SLANT, 0, &slant);
			FcPatternGetInteger(found, FC_WIDTH, 0, &width);
			FcPatternDestroy(found);
		}
		FcPatternDestroy(pattern);
	}
	PangoFontDescription* description = pango_font_description_new();
	pango_font_description_set_family(description, font.FamilyName());
	pango_font_description_set_weight(description, pango_weight(weight));
	pango_font_description_set_style(description, slant == FC_SLANT_ITALIC    ? PANGO_STYLE_ITALIC
	                                              : slant == FC_SLANT_OBLIQUE ? PANGO_STYLE_OBLIQUE
	                                                                          : PANGO_STYLE_NORMAL);
	pango_font_description_set_stretch(description, pango_stretch(width));
	e.descriptions.emplace(key, description);
	return description;
}

// Replaces bytes that are not UTF-8 with U+FFFD, since Pango takes only
// valid text; stops at a NUL byte.
std::string valid_utf8(const char* text, int32 length)
{
	std::string out;
	out.reserve(length);
	const uint8* s = reinterpret_cast<const uint8*>(text);
	int32 i = 0;
	while (i < length) {
		uint8 c = s[i];
		int32 n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
		bool ok = n > 0 && i + n <= length;
		for (int32 k = 1; ok && k < n; k++)
			ok = (s[i + k] & 0xc0) == 0x80;
		if (ok && n > 1) {
			uint32 cp = c & (0x7f >> n);
			for (int32 k = 1; k < n; k++)
				cp = (cp << 6) | (s[i + k] & 0x3f);
			static const uint32 kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
			ok = cp >= kMinimum[n] && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff);
		}
		if (ok && c == 0)
			break;
		if (ok) {
			out.append(text + i, n);
			i += n;
		} else {
			out.append("\xef\xbf\xbd");
			i++;
		}
	}
	return out;
}

int32 string_length(const char* string, int32 length)
{
	if (string == nullptr || length <= 0)
		return 0;
	const void* end = memchr(string, '\0', length);
	return end != nullptr ? static_cast<int32>(static_cast<const char*>(end) - string) : length;
}

// A text in a font, as the engine lays it out and keeps it.
struct TextKey {
	std::string utf8;
	float size = 0;
	std::string key;  // family, style, size and text
};

// False for no text.
bool key_for(const BFont& font, const char* text, int32 length, TextKey* out)
{
	length = string_length(text, length);
	if (length == 0 || font.Size() <= 0)
		return false;
	out->utf8 = valid_utf8(text, length);
	out->size = std::clamp(font.Size(), 0.5f, 2048.0f);
	out->key = std::string(font.FamilyName()) + '\n' + font.StyleName() + '\n' +
	           std::to_string(out->size) + '\n' + out->utf8;
	return true;
}

void lay_out(TextEngine& e, PangoLayout* layout, const BFont& font, const TextKey& text)
{
	PangoFontDescription* description =
	    pango_font_description_copy_static(description_for(e, font));
	pango_font_description_set_absolute_size(description, text.size * PANGO_SCALE);
	pango_layout_set_font_description(layout, description);
	pango_font_description_free(description);
	// Kit text is one line: a line break in it is shown, not obeyed.
	pango_layout_set_single_paragraph_mode(layout, TRUE);
	pango_layout_set_text(layout, text.utf8.data(), static_cast<int>(text.utf8.size()));
}

// The one line of the text laid out in the font; null for no text. Called
// with the engine locked; the layout stays valid until the lock is given
// up.
PangoLayoutLine* line_for(TextEngine& e, const BFont& font, const char* text, int32 length)
{
	TextKey wanted;
	if (!key_for(font, text, length, &wanted))
		return nullptr;
	auto it = e.layouts.find(wanted.key);
	if (it == e.layouts.end()) {
		if (e.layouts.size() >= kKeptLayouts) {
			for (auto& kept : e.layouts)
				g_object_unref(kept.second);
			e.layouts.clear();
		}
		PangoLayout* layout = pango_layout_new(e.context);
		lay_out(e, layout, font, wanted);
		it = e.layouts.emplace(std::move(wanted.key), layout).first;
	}
	return pango_layout_get_line_readonly(it->second, 0);
}

float line_width(PangoLayoutLine* line)
{
	PangoRectangle logical;
	pango_layout_line_get_extents(line, nullptr, &logical);
	return static_cast<float>(PANGO_PIXELS(logical.width));
}

} // namespace

void font_engine_warm_up()
{
	static std::once_flag sStarted;
	std::call_once(sStarted, [] {
		// Only a head start: without a thread the font loads when first used.
		// The plain font is the one every window draws with; the bold one
		// (alerts) loads when first used.
		std::thread warmer;
		if (lumo::start_thread(&warmer, [] {
			    font_engine_scaled_font(*be_plain_font);
			    font_engine_string_width(*be_plain_font, "Ag", 2);
		    }) == B_OK)
			warmer.detach();
	});
}

float font_engine_string_width(const BFont& font, const char* text, int32 length)
{
	TextEngine& e = engine();
	std::lock_guard<std::mutex> lock(e.lock);
	TextKey wanted;
	if (!key_for(font, text, length, &wanted))
		return 0;
	if (auto drawn = e.layouts.find(wanted.key); drawn != e.layouts.end())
		return line_width(pango_layout_get_line_readonly(drawn->second, 0));
	if (auto measured = e.widths.find(wanted.key); measured != e.widths.end())
		return measured->second;
	if (e.scratch == nullptr)
		e.scratch = pango_layout_new(e.context);
	lay_out(e, e.scratch, font, wanted);
	float width = line_width(pango_layout_get_line_readonly(e.scratch, 0));
	if (e.widths.size() >= kKeptWidths)
		e.widths.clear();
	e.widths.emplace(std::move(wanted.key), width);
	return width;
}

float font_engine_draw_string(cairo_t* cr, const BFont& font, const char* text, int32 length,
                              double x, double y)
{
	TextEngine& e = engine();
	std::lock_guard<std::mutex> lock(e.lock);
	PangoLayoutLine* line = line_for(e, font, text, length);
	if (line == nullptr)
		return 0;
	cairo_move_to(cr, x, y);
	pango_cairo_show_layout_line(cr, line);
	cairo_new_path(cr);
	return line_width(line);
}

std::vector<size_t> font_engine_cut_points(const std::string& text)
{
	std::vector<size_t> points;
	if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
		return points;
	glong characters = g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
	std::vector<PangoLogAttr> attrs(static_cast<size_t>(characters) + 1);
	{
		TextEngine& e = engine();
		std::lock_guard<std::mutex> lock(e.lock);
		pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1,
		                    pango_language_get_default(), attrs.data(),
		                    static_cast<int>(attrs.size()));
	}
	const char* p = text.data();
	for (glong i = 0; i <= characters; i++) {
		if (attrs[static_cast<size_t>(i)].is_cursor_position)
			points.push_back(static_cast<size_t>(p - text.data()));
		if (i < characters)
			p = g_utf8_next_char(p);
	}
	if (points.empty() || points.front() != 0)
		points.insert(points.begin(), 0);
	if (points.back() != text.size())
		points.push_back(text.size());
	return points;
}

namespace {

// The text's layout when the layout keeps its bytes as they are (valid
// UTF-8 without a NUL), so that offsets into it are offsets into the text.
PangoLayout* exact_layout_for(TextEngine& e, const BFont& font, const char* text, int32 length)
{
	length = string_length(text, length);
	if (length == 0 || !g_utf8_validate(text, length, nullptr))
		return nullptr;
	PangoLayoutLine* line = line_for(e, font, text, length);
	return line != nullptr ? line->layout : nullptr;
}

} // namespace

float font_engine_caret_x(const BFont& font, const char* text, int32 length, int32 offset)
{
	length = string_length(text, length);
	offset = std::clamp<int32>(offset, 0, length);
	{
		TextEngine& e = engine();
		std::lock_guard<std::mutex> lock(e.lock);
		if (PangoLayout* layout = exact_layout_for(e, font, text, length)) {
			PangoRectangle strong;
			pango_layout_get_cursor_pos(layout, offset, &strong, nullptr);
			return static_cast<float>(PANGO_PIXELS(strong.x));
		}
	}
	return font_engine_string_width(font, text, offset);
}

int32 font_engine_offset_at(const BFont& font, const char* text, int32 length, float x)
{
	length = string_length(text, length);
	TextEngine& e = engine();
	std::lock_guard<std::mutex> lock(e.lock);
	PangoLayout* layout = exact_layout_for(e, font, text, length);
	if (layout == nullptr)
		return -1;
	int index = 0, trailing = 0;
	pango_layout_xy_to_index(layout, static_cast<int>(x * PANGO_SCALE), 0, &index, &trailing);
	// Past the middle of a character: the position after it.
	const char* at = text + index;
	for (; trailing > 0 && at < text + length; trailing--)
		at = g_utf8_next_char(at);
	return static_cast<int32>(std::min<ptrdiff_t>(at - text, length));
}
