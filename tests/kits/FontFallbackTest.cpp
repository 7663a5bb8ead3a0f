#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <pango/pangocairo.h>

#include <Font.h>
#include <StringView.h>

#include "ControlTestWindow.h"

namespace {

struct ScriptCase {
	const char* name;
	const char* text;
};

// Text the plain face (DejaVu Sans) cannot show by itself, or shows only
// when shaped: a Japanese file name, Arabic (joined, right to left),
// Devanagari (vowel signs reordered and stacked), and all of them in one
// line with Latin.
const ScriptCase kScripts[] = {
    {"japanese", "\xe5\x86\x99\xe7\x9c\x9f\xe3\x81\xae\xe7\x94\xbb\xe5\x83\x8f.jpg"},
    {"arabic",
     "\xd8\xb5\xd9\x88\xd8\xb1\xd8\xa9 \xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd8\xa6\xd9\x84\xd8"
     "\xa9"},
    {"devanagari", "\xe0\xa4\xaa\xe0\xa4\xb0\xe0\xa4\xbf\xe0\xa4\xb5\xe0\xa4\xbe\xe0\xa4\xb0 "
                   "\xe0\xa4\x95\xe0\xa5\x80 \xe0\xa4\xa4\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xb5\xe0"
                   "\xa5\x80\xe0\xa4\xb0"},
    {"mixed", "Width: 639 \xe5\x86\x99\xe7\x9c\x9f \xd8\xb5\xd9\x88\xd8\xb1\xd8\xa9 \xe0\xa4\xaa"
              "\xe0\xa4\xb0\xe0\xa4\xbf\xe0\xa4\xb5\xe0\xa4\xbe\xe0\xa4\xb0"},
};

// What Pango makes of the text in the plain face with the installed fonts
// to fall back on: its width in whole pixels, and how many characters no
// installed font has (drawn as boxes).
struct Reference {
	float width = 0;
	int missingGlyphs = 0;
};

Reference PangoReference(const char* text)
{
	PangoFontMap* map = pango_cairo_font_map_new();
	PangoContext* context = pango_font_map_create_context(map);
	cairo_font_options_t* options = cairo_font_options_create();
	cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
	cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
	pango_cairo_context_set_font_options(context, options);
	cairo_font_options_destroy(options);
	PangoLayout* layout = pango_layout_new(context);
	PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans");
	pango_font_description_set_absolute_size(description, 12 * PANGO_SCALE);
	pango_layout_set_font_description(layout, description);
	pango_font_description_free(description);
	pango_layout_set_text(layout, text, -1);

	Reference reference;
	PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
	PangoRectangle logical;
	pango_layout_line_get_extents(line, nullptr, &logical);
	reference.width = PANGO_PIXELS(logical.width);
	for (GSList* run = line->runs; run != nullptr; run = run->next) {
		PangoGlyphString* glyphs = static_cast<PangoGlyphItem*>(run->data)->glyphs;
		for (int i = 0; i < glyphs->num_glyphs; i++) {
			if ((glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0)
				reference.missingGlyphs++;
		}
	}
	g_object_unref(layout);
	g_object_unref(context);
	g_object_unref(map);
	return reference;
}

// The columns and rows of a window's pixels clearly darker than the panel.
struct Ink {
	int32 left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
	int32 pixels = 0;
};

Ink InkOf(const WindowPixels& px, BRect area)
{
	Ink ink;
	for (int32 y = int32(area.top); y <= int32(area.bottom); y++) {
		for (int32 x = int32(area.left); x <= int32(area.right); x++) {
			rgb_color c = px.At(x, y);
			if (c.red + c.green + c.blue > 3 * 216 - 120)
				continue;
			ink.pixels++;
			ink.left = std::min(ink.left, x);
			ink.right = std::max(ink.right, x);
			ink.top = std::min(ink.top, y);
			ink.bottom = std::max(ink.bottom, y);
		}
	}
	return ink;
}

} // namespace

// Characters the plain face lacks come from the installed fonts that have
// them, shaped and in visual order, as Pango lays them out: the width is
// Pango's, not that of boxes, and what is drawn fills exactly that width.
TEST(FontFallbackTest, OtherScriptsDrawTheirOwnGlyphs)
{
	HeadlessServer* server = TestServer();
	ASSERT_NE(server, nullptr);
	const BRect line(10, 10, 389, 39);
	for (const ScriptCase& c : kScripts) {
		SCOPED_TRACE(c.name);
		Reference reference = PangoReference(c.text);
		ASSERT_EQ(reference.missingGlyphs, 0)
		    << "the test needs the fonts ./lumo installs (fonts-noto-cjk, fonts-noto-core)";
		float width = be_plain_font->StringWidth(c.text);
		EXPECT_EQ(width, reference.width);

		auto* window = new ControlTestWindow();
		auto* view = new BStringView(line, "text", c.text);
		window->Panel()->AddChild(view);
		window->Show();
		ASSERT_TRUE(server->WaitForIdle());
		Ink ink = InkOf(server->ReadPixels(window), line);
		window->Close();
		server->WaitForIdle();

		EXPECT_GT(ink.pixels, 40);
		// Side bearings may reach a pixel past the advance.
		EXPECT_GE(ink.left, line.left - 1);
		EXPECT_LE(ink.left, line.left + 2);
		EXPECT_LE(ink.right, line.left + width);
		EXPECT_GE(ink.right, line.left + width - 3);
		// The glyphs of the fallback fonts stay within the line the plain
		// face's height gives, which is what views lay out and redraw.
		font_height height;
		be_plain_font->GetHeight(&height);
		float baseline =
		    std::floor(line.top + (30 - height.ascent - height.descent) / 2 + height.ascent + 0.5f);
		EXPECT_GE(ink.top, baseline - std::ceil(height.ascent));
		EXPECT_LE(ink.bottom, baseline + std::ceil(height.descent));
	}
}
