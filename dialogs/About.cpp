/*
 * Builds a fixed-size window whose one child is a read-only text view, filled once from a constant
 * table. The constructor does all the work: it loads the picture, sets the text style, appends the
 * lines and shows the window.
 */
#include "About.h"

#include <cstring>

#include <Bitmap.h>
#include <Font.h>
#include <TextView.h>
#include <TranslationUtils.h>

#include "LumoVersion.h"

namespace {

const uint32 kAboutPictureType = 'spls';

// The bare newlines leave four blank rows above the name; the leading spaces are the left margin.
const char* const kLines[] = {
	"\n",
	"\n",
	"\n",
	"\n",
	"      Lumo View\n",
	"      Version " LUMO_VERSION "\n",
	"      Contact: see README\n",
	"      By: the Lumo View team\n",
};

}  // namespace

About::About()
	:
	BWindow(BRect(100, 100, 300, 300), "About Lumo View", B_TITLED_WINDOW_LOOK,
		B_MODAL_APP_WINDOW_FEEL, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE)
{
	BBitmap* picture = BTranslationUtils::GetBitmap(kAboutPictureType, "AboutBack");

	fTextView = new BTextView(Bounds(), "About View", Bounds(), B_FOLLOW_NONE, B_WILL_DRAW);
	fTextView->MakeEditable(false);
	fTextView->MakeSelectable(false);
	AddChild(fTextView);

	// The view keeps its own copy of the picture; a null one leaves it bare.
	if (picture != nullptr)
		fTextView->SetViewBitmap(picture, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_TILE_BITMAP);
	else
		fTextView->ClearViewBitmap();
	fTextView->SetViewColor(0, 0, 0, 255);

	BFont font;
	rgb_color color;
	fTextView->GetFontAndColor(0, &font, &color);
	color.red = 255;
	color.green = 255;
	color.blue = 255;
	font.SetSize(14);
	// Set while the view is still empty, so that the lines inserted below take this style.
	fTextView->SetFontAndColor(&font, B_FONT_ALL, &color);

	for (const char* line : kLines)
		fTextView->Insert(fTextView->TextLength(), line, int32(strlen(line)));

	fTextView->MakeFocus(true);
	Show();

	delete picture;
}

About::~About()
{
}

bool About::QuitRequested()
{
	return true;
}
