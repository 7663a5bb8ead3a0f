/*
 * Builds the viewer's desktop entry and writes it to a file. The MIME types are gathered first,
 * from a flattened message in the application's resources and then from the default translator
 * roster, and are joined into the MimeType line. The finished text goes through a BSafeFile and
 * takes effect with its Commit.
 */
#include "DesktopEntry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <Message.h>
#include <SafeFile.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>
#include <TypeConstants.h>

std::vector<std::string> desktop_mime_types(const BResources& resources)
{
	std::vector<std::string> types;
	auto add = [&types](const char* type) {
		std::string t = type;
		// The entry ends each type with a semicolon, so a type that held one would read as two; it
		// is dropped along with the types that have no slash.
		if (t.find('/') == std::string::npos || t.find(';') != std::string::npos)
			return;
		if (std::find(types.begin(), types.end(), t) == types.end())
			types.push_back(t);
	};

	size_t size = 0;
	const void* flat = resources.LoadResource(B_MESSAGE_TYPE, "BEOS:FILE_TYPES", &size);
	BMessage supported;
	if (flat != nullptr && supported.Unflatten(static_cast<const char*>(flat), ssize_t(size)) == B_OK) {
		const char* type;
		for (int32 i = 0; supported.FindString("types", i, &type) == B_OK; i++)
			add(type);
	}

	BTranslatorRoster* roster = BTranslatorRoster::Default();
	translator_id* ids = nullptr;
	int32 count = 0;
	// A failed roster query is not an error here: the loop below runs zero times and the types
	// from the resource are still returned.
	if (roster->GetAllTranslators(&ids, &count) != B_OK)
		count = 0;
	for (int32 i = 0; i < count; i++) {
		const translation_format* formats = nullptr;
		int32 formatCount = 0;
		if (roster->GetInputFormats(ids[i], &formats, &formatCount) != B_OK || formats == nullptr)
			continue;
		// The bitmap stream is the kits' own exchange format, not a file type.
		for (int32 f = 0; f < formatCount; f++) {
			if (formats[f].type != B_TRANSLATOR_BITMAP
				&& strncmp(formats[f].MIME, "image/", 6) == 0)
				add(formats[f].MIME);
		}
	}
	delete[] ids;
	return types;
}

status_t write_desktop_entry(const BResources& resources, const char* path, std::string* error)
{
	std::string types;
	for (const std::string& type : desktop_mime_types(resources))
		types += type + ";";

	std::string entry = "[Desktop Entry]\n"
						"Type=Application\n"
						"Name=Lumo View\n"
						"GenericName=Image Viewer\n"
						"Comment=View images and run slide shows\n"
						"Exec=lumoview %F\n"
						"Icon=lumoview\n"
						"Terminal=false\n"
						"MimeType="
		+ types
		+ "\n"
		  "Categories=Graphics;Viewer;\n"
		  "Keywords=picture;photo;image;slideshow;\n";
	BSafeFile file(path);
	status_t status = file.InitCheck();
	if (status == B_OK) {
		ssize_t written = file.WriteAt(0, entry.data(), entry.size());
		// WriteAt returns a byte count or a negative status, so just a negative result is passed
		// on as the error.
		status = written < 0 ? status_t(written) : file.Commit();
	}
	if (status != B_OK) {
		*error = std::string(path) + ": cannot write";
		return status;
	}
	return B_OK;
}
