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

// Starts reading the font configuration and loading the standard faces on
// a thread of their own and returns at once. Reading fontconfig's files
// takes about as long as opening a display, so a program that will show
// text calls this before it opens one; whoever asks for a font meanwhile
// waits only for the rest of the work.
void font_engine_warm_up();

// Never null; cairo's error font if nothing at all can be loaded.
cairo_scaled_font_t* font_engine_scaled_font(const BFont& font);

// The glyphs of UTF-8 text at pen position (x, y); invalid UTF-8 bytes are
// shown as U+FFFD. Returns the advance.
float font_engine_glyphs(const BFont& font, const char* text, int32 length, double x, double y,
                         std::vector<cairo_glyph_t>* glyphs);

#endif
