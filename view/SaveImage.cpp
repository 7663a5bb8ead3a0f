#include "BTSImagingView.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <Alert.h>
#include <Bitmap.h>
#include <BitmapStream.h>
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Message.h>
#include <Path.h>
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

// Opens a new file beside the target under a name nobody can guess, made
// exclusively so that no other file is ever opened by mistake.
bool create_temporary(const std::string& directory, const std::string& name, BFile* file,
	std::string* path)
{
	for (int attempt = 0; attempt < 16; attempt++) {
		uint8 random[8];
		if (getrandom(random, sizeof(random), 0) != ssize_t(sizeof(random)))
			return false;
		char suffix[17];
		for (int i = 0; i < 8; i++)
			snprintf(suffix + 2 * i, 3, "%02x", random[i]);
		// Kept short enough for any name the file system allows.
		std::string leaf = "." + name.substr(0, 200) + "." + suffix + ".tmp";
		*path = directory + "/" + leaf;
		status_t status
			= file->SetTo(path->c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
		if (status == B_OK)
			return true;
		if (status != B_FILE_EXISTS)
			return false;
	}
	return false;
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

	BDirectory directory(&directoryRef);
	BPath directoryPath(&directoryRef);
	std::string target;
	struct stat old;
	bool replacing = false;
	if (directory.InitCheck() == B_OK && directoryPath.InitCheck() == B_OK) {
		target = std::string(directoryPath.Path()) + "/" + name;
		// Saving onto a link writes the file it points to, as opening it
		// would have.
		char resolved[PATH_MAX];
		struct stat link;
		if (lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)
			&& realpath(target.c_str(), resolved) != nullptr)
			target = resolved;
		if (stat(target.c_str(), &old) == 0) {
			if (!S_ISREG(old.st_mode)) {
				show_alert("Could not create file.");
				return;
			}
			replacing = true;
		}
	}

	std::string folder = target.empty() ? "" : target.substr(0, target.rfind('/'));
	std::string leaf = target.empty() ? "" : target.substr(target.rfind('/') + 1);
	BFile file;
	std::string temporary;
	if (target.empty() || !create_temporary(folder, leaf, &file, &temporary)) {
		show_alert("Could not create file.");
		return;
	}
	if (replacing) {
		// The new file takes the old one's place: its owner where that may
		// be given (as root), and its permission bits.
		int unchanged = fchown(file.FileDescriptor(), old.st_uid, old.st_gid);
		(void)unchanged;
		fchmod(file.FileDescriptor(), old.st_mode & 07777);
	}

	BTranslatorRoster* roster = save_roster();
	// What the picture's format holds, alpha included, rather than the
	// opaque copy that is drawn.
	BBitmapStream stream(fAlphaSource != nullptr ? fAlphaSource : fBitmap);
	const translation_format* formats = nullptr;
	int32 count = 0;
	status_t status = roster->GetOutputFormats(translator, &formats, &count);
	if (status == B_OK && (formats == nullptr || count <= 0))
		status = B_NO_TRANSLATOR;
	if (status == B_OK)
		status = roster->Translate(translator, &stream, nullptr, &file, formats[0].type);
	if (status == B_OK)
		status = file.Sync();
	file.Unset();
	if (status == B_OK && rename(temporary.c_str(), target.c_str()) != 0)
		status = B_ERROR;

	// The stream only borrowed the bitmap.
	BBitmap* bitmap = nullptr;
	stream.DetachBitmap(&bitmap);

	if (status != B_OK) {
		unlink(temporary.c_str());
		show_alert("Could not save the image.");
	}
}
