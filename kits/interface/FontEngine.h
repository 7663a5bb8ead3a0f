#ifndef LUMO_FONT_ENGINE_H
#define LUMO_FONT_ENGINE_H

// Kit-internal: the faces behind BFont, found through fontconfig and drawn
// by cairo with FreeType. Faces and scaled fonts are made once and kept for
// the life of the process; cairo locks them itself, so any thread may use
// what these functions return.

#include <string>
#include <vector>

#include <cairo.h>

#include <Font.h>

// Never null; cairo's error font if nothing at all can be loaded.
cairo_scaled_font_t* font_engine_scaled_font(const BFont& font);

// The glyphs of UTF-8 text at pen position (x, y); invalid UTF-8 bytes are
// shown as U+FFFD. Returns the advance.
float font_engine_glyphs(const BFont& font, const char* text, int32 length, double x, double y,
                         std::vector<cairo_glyph_t>* glyphs);

#endif
