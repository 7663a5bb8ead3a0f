#ifndef LUMO_FONT_ENGINE_H
#define LUMO_FONT_ENGINE_H

// Kit-internal: the faces behind BFont. Metrics come from the font's own
// face, found through fontconfig and opened by cairo with FreeType. Text is
// laid out by Pango: characters the face lacks come from the installed
// fonts that have them, scripts that need it are shaped (Arabic,
// Devanagari, ...) and right-to-left runs are put in visual order. Width and
// drawing go through the same layout, so StringWidth is always the advance
// of what is drawn.
//
// Pango's objects are not thread-safe; every use of them here is behind one
// lock, so any thread may call these functions.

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

// The advance of UTF-8 text in whole pixels; invalid UTF-8 bytes count as
// U+FFFD, a NUL byte ends the text.
float font_engine_string_width(const BFont& font, const char* text, int32 length);

// Draws the text with cairo's current source and operator, the left end of
// its baseline at (x, y). Returns the advance (font_engine_string_width).
float font_engine_draw_string(cairo_t* cr, const BFont& font, const char* text, int32 length,
                              double x, double y);

// Where the caret before byte `offset' of one line of text stands, in
// pixels from the line's left end; in right-to-left runs that is the
// run's visual position, not the width of the bytes before it. Invalid
// UTF-8 (whose bytes the layout does not keep) is measured by prefix.
float font_engine_caret_x(const BFont& font, const char* text, int32 length, int32 offset);

// The byte offset of the caret position nearest to x (pixels from the
// line's left end) in one line of text.
int32 font_engine_offset_at(const BFont& font, const char* text, int32 length, float x);

// Byte offsets at which text may be cut without splitting what reads as
// one character (a letter with its marks, a conjunct, an emoji sequence),
// from 0 to the text's size; empty for text that is not UTF-8.
std::vector<size_t> font_engine_cut_points(const std::string& text);

#endif
