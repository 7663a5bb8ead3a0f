#ifndef LUMO_FONT_H
#define LUMO_FONT_H

// A font: a family and style found through fontconfig, and a size in
// pixels. A BFont is a small value; the faces behind it are loaded on first
// use and shared. Fonts work before any window exists, and measuring is
// safe from any thread.

#include <string>

#include <SupportDefs.h>

#define B_FONT_FAMILY_LENGTH 63
#define B_FONT_STYLE_LENGTH 63
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_STYLE_LENGTH + 1];

// What SetFont and SetFontAndColor calls take from a font.
enum {
	B_FONT_FAMILY_AND_STYLE = 0x00000001,
	B_FONT_SIZE = 0x00000002,
	B_FONT_SHEAR = 0x00000004,
	B_FONT_ROTATION = 0x00000008,
	B_FONT_SPACING = 0x00000010,
	B_FONT_ENCODING = 0x00000020,
	B_FONT_FACE = 0x00000040,
	B_FONT_FLAGS = 0x00000080,
	B_FONT_FALSE_BOLD_WIDTH = 0x00000100,
	B_FONT_ALL = 0x000001FF,
};

// Faces.
enum {
	B_ITALIC_FACE = 0x0001,
	B_UNDERSCORE_FACE = 0x0002,
	B_NEGATIVE_FACE = 0x0004,
	B_OUTLINED_FACE = 0x0008,
	B_STRIKEOUT_FACE = 0x0010,
	B_BOLD_FACE = 0x0020,
	B_REGULAR_FACE = 0x0040,
	B_CONDENSED_FACE = 0x0080,
	B_LIGHT_FACE = 0x0100,
	B_HEAVY_FACE = 0x0200,
};

// Spacing.
enum {
	B_CHAR_SPACING = 0,
	B_STRING_SPACING = 1,
	B_BITMAP_SPACING = 2,
	B_FIXED_SPACING = 3,
};

// TruncateString modes.
enum {
	B_TRUNCATE_END = 0,
	B_TRUNCATE_BEGINNING = 1,
	B_TRUNCATE_MIDDLE = 2,
	B_TRUNCATE_SMART = 3,
};

struct font_height {
	float ascent;
	float descent;
	float leading;
};

class BFont {
public:
	// The plain font: the system sans face at 12 pixels.
	constexpr BFont() = default;
	BFont(const BFont* font);
	// Kit-internal: a font by fontconfig's names, made at compile time.
	constexpr BFont(const char* family, const char* style, uint16 face, float size)
	    : fSize(size), fFace(face)
	{
		int32 i = 0;
		for (; i < B_FONT_FAMILY_LENGTH && family[i] != '\0'; i++)
			fFamily[i] = family[i];
		fFamily[i] = '\0';
		for (i = 0; i < B_FONT_STYLE_LENGTH && style[i] != '\0'; i++)
			fStyle[i] = style[i];
		fStyle[i] = '\0';
	}

	// B_NAME_NOT_FOUND when fontconfig has no such family (the font is then
	// unchanged). A null style keeps the face's regular style.
	status_t SetFamilyAndStyle(const char* family, const char* style);
	void GetFamilyAndStyle(font_family* family, font_style* style) const;
	// Picks the family's style for the faces (bold, italic, regular).
	void SetFace(uint16 face);
	uint16 Face() const { return fFace; }

	void SetSize(float size);
	float Size() const { return fSize; }
	void SetSpacing(uint8 spacing) { fSpacing = spacing; }
	uint8 Spacing() const { return fSpacing; }
	void SetShear(float shear) { fShear = shear; }
	float Shear() const { return fShear; }
	void SetRotation(float rotation) { fRotation = rotation; }
	float Rotation() const { return fRotation; }
	void SetFlags(uint32 flags) { fFlags = flags; }
	uint32 Flags() const { return fFlags; }

	// Copies the parts `mask' names from font (B_FONT_SIZE, ...).
	void SetTo(const BFont& font, uint32 mask = B_FONT_ALL);

	// Widths in pixels of UTF-8 text (the pen's advance).
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	void GetStringWidths(const char* strings[], const int32 lengths[], int32 count,
	                     float widths[]) const;
	void GetHeight(font_height* height) const;

	// Shortens text to fit width, putting "…" where the text was cut;
	// text that fits is left alone. Cuts only between characters.
	void TruncateString(std::string* text, uint32 mode, float width) const;

	bool operator==(const BFont& other) const;
	bool operator!=(const BFont& other) const { return !(*this == other); }

	// Kit-internal: the family and style names as fontconfig knows them.
	const char* FamilyName() const { return fFamily; }
	const char* StyleName() const { return fStyle; }

private:
	font_family fFamily = "DejaVu Sans";
	font_style fStyle = "Book";
	float fSize = 12.0f;
	float fShear = 90.0f;
	float fRotation = 0.0f;
	uint32 fFlags = 0;
	uint16 fFace = B_REGULAR_FACE;
	uint8 fSpacing = B_BITMAP_SPACING;
};

// The system fonts: plain and bold sans at 12 pixels, fixed-width at 12.
extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;

#endif
