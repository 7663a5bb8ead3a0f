#include "BTSImagingView.h"

#include <cstring>
#include <string>

#include <Alert.h>
#include <Bitmap.h>
#include <BitmapStream.h>
#include <Entry.h>
#include <Message.h>
#include <OS.h>
#include <Path.h>
#include <SafeFile.h>
#include <TranslatorRoster.h>

#include "SaveRoster.h"

namespace {

void show_alert(const char* text)
{
	BAlert* alert = new BAlert(nullptr, text, "OK", nullptr, nullptr, B_WIDTH_AS_USUAL,
		B_INFO_ALERT);
	alert->Go();
}

// Only a plain name can be saved to: anything else would leave the
// directory the user chose.
bool is_plain_name(const char* name)
{
	return name[0] != '\0' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0
		&& strchr(name, '/') == nullptr;
}

// The Parts' sentence, with the system's reason beneath it where there is
// one the user can act on.
std::string with_reason(const char* text, status_t reason)
{
	if (reason == B_OK || reason == B_ERROR)
		return text;
	// A FIFO or a device where the file should be.
	const char* why = reason == B_BAD_TYPE ? "Not a regular file" : kits_strerror(reason);
	return std::string(text) + "\n\n" + why + ".";
}

}  // namespace

void BTSImagingView::SaveImage(BMessage* message)
{
	const void* idData = nullptr;
	ssize_t idSize = 0;
	if (message->FindData("translator_id", B_RAW_TYPE, &idData, &idSize) != B_OK
		|| idSize < ssize_t(sizeof(uint32)))
		return;
	translator_id translator;
	memcpy(&translator, idData, sizeof(translator));

	entry_ref directoryRef;
	if (message->FindRef("directory", &directoryRef) != B_OK)
		return;
	const char* name = nullptr;
	if (message->FindString("name", &name) != B_OK || !is_plain_name(name))
		return;
	if (fBitmap == nullptr)
		return;

	// A save goes to a new file that takes the old one's place only when
	// it is complete, so a failure never costs the file that was there.
	BPath directoryPath(&directoryRef);
	BSafeFile file;
	status_t status = directoryPath.InitCheck();
	if (status == B_OK)
		status = file.SetTo((std::string(directoryPath.Path()) + "/" + name).c_str());
	if (status != B_OK) {
		show_alert(with_reason("Could not create file.", status).c_str());
		return;
	}

	BTranslatorRoster* roster = save_roster();
	// What the picture's format holds, alpha included, rather than the
	// opaque copy that is drawn.
	BBitmapStream stream(fAlphaSource != nullptr ? fAlphaSource : fBitmap);
	const translation_format* formats = nullptr;
	int32 count = 0;
	status = roster->GetOutputFormats(translator, &formats, &count);
	if (status == B_OK && (formats == nullptr || count <= 0))
		status = B_NO_TRANSLATOR;
	status_t reason = B_OK;
	if (status == B_OK)
		status = roster->Translate(translator, &stream, nullptr, &file, formats[0].type);
	if (status == B_OK) {
		status = file.Commit();
		reason = status;
	} else {
		// A translator reports the failed write it met as its own error;
		// the file still knows what the system said.
		reason = file.InitCheck();
		file.Discard();
	}

	// The stream only borrowed the bitmap.
	BBitmap* bitmap = nullptr;
	stream.DetachBitmap(&bitmap);

	if (status != B_OK)
		show_alert(with_reason("Could not save the image.", reason).c_str());
}
