// lumo-translate: converts and inspects images with the same translators
// as the viewer.
//
//   lumo-translate --list
//   lumo-translate --info FILE [--partial] [--no-sandbox]
//   lumo-translate IN OUT [--type NAME|MIME|CODE|EXTENSION] [--partial] [--no-sandbox]
//   lumo-translate --version | --help
//
// Exit status 0 on success, 1 with one line on standard error otherwise. A
// file cut short is an error unless --partial asks for what could be
// decoded of it.

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <FileDecoder.h>
#include <OS.h>
#include <SafeFile.h>
#include <TranslationUtils.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

#include "LumoVersion.h"

namespace {

const char* kProgram = "lumo-translate";

// Words a status for the end of an error line, in terms of images and files. Statuses without a
// wording of their own fall back to the kits' text.
const char* describe(status_t status)
{
	switch (status) {
		case B_NO_TRANSLATOR:
			return "no translator reads this data";
		case B_ILLEGAL_DATA:
		case B_BAD_DATA:
			return "the data is damaged or not supported";
		case B_NO_MEMORY:
			return "the image is too large";
		case B_BAD_VALUE:
			return "the image has no pixels or impossible dimensions";
		case B_PARTIAL_READ:
			return "the file is truncated";
		case B_ENTRY_NOT_FOUND:
			return "no such file";
		case B_PERMISSION_DENIED:
			return "permission denied";
		case B_IS_A_DIRECTORY:
			return "is a directory";
		case B_BAD_TYPE:
			return "not a regular file";
		case B_LINK_LIMIT:
			return "too many symbolic links";
		case B_NAME_TOO_LONG:
			return "the name is too long";
		case B_READ_ONLY_DEVICE:
			return "the file system is read-only";
		case B_DEVICE_FULL:
			return "no space left on the device";
		default:
			return kits_strerror(status);
	}
}

// Prints the one error line and returns the exit status, so callers can end with "return
// fail(...)".
int fail(const std::string& message)
{
	fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
	return 1;
}

// Shows a type code in quotes, highest byte first, with '?' for anything unprintable. The buffer
// holds two quotes, four characters and the final zero.
std::string typeCode(uint32 type)
{
	char text[7] = {'\'', 0, 0, 0, 0, '\'', 0};
	for (int i = 0; i < 4; i++) {
		char c = char(type >> (24 - 8 * i));
		text[1 + i] = c >= 32 && c < 127 ? c : '?';
	}
	return text;
}

const char* spaceName(color_space space)
{
	switch (space) {
		case B_RGB32:
			return "B_RGB32";
		case B_RGBA32:
			return "B_RGBA32";
		case B_RGB24:
			return "B_RGB24";
		case B_GRAY8:
			return "B_GRAY8";
		case B_CMAP8:
			return "B_CMAP8";
		case B_RGB16:
			return "B_RGB16";
		case B_RGB15:
			return "B_RGB15";
		case B_RGBA15:
			return "B_RGBA15";
		default:
			return "other";
	}
}

void printFormats(const char* label, const translation_format* formats, int32 count)
{
	for (int32 i = 0; i < count; i++) {
		printf("  %s %s %-22s %s\n", label, typeCode(formats[i].type).c_str(), formats[i].MIME,
			formats[i].name);
	}
}

// Prints each translator followed by the formats it reads and writes. A translator whose formats
// cannot be fetched is still listed, just without those lines.
int list()
{
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	translator_id* ids = nullptr;
	int32 count = 0;
	if (roster->GetAllTranslators(&ids, &count) != B_OK)
		return fail("cannot list the translators");
	for (int32 i = 0; i < count; i++) {
		const char* name = nullptr;
		const char* info = nullptr;
		int32 version = 0;
		roster->GetTranslatorInfo(ids[i], &name, &info, &version);
		// The version is a single number with two decimal digits for the minor part: 105 prints as
		// 1.05.
		printf("%u %s (version %d.%02d): %s\n", ids[i], name, version / 100, version % 100, info);
		const translation_format* formats = nullptr;
		int32 n = 0;
		if (roster->GetInputFormats(ids[i], &formats, &n) == B_OK)
			printFormats("in ", formats, n);
		if (roster->GetOutputFormats(ids[i], &formats, &n) == B_OK)
			printFormats("out", formats, n);
	}
	// The id array is the caller's to free; the format arrays are not freed here.
	delete[] ids;
	return 0;
}

int info(const char* path, bool partial)
{
	// Identified and decoded in a decoder process, as the viewer's
	// pictures are: not a byte of the file is read here.
	translator_info found{};
	BBitmap* bitmap = nullptr;
	status_t status = FileDecoder::InspectFile(path, &found, &bitmap);
	bool truncated = status == B_PARTIAL_READ;
	// A truncated file can still yield a bitmap, so status and bitmap are looked at separately.
	// Without --partial that bitmap is thrown away and the truncation reported as an error.
	if (bitmap == nullptr || (truncated && !partial)) {
		delete bitmap;
		return fail(std::string("cannot read ") + path + ": " + describe(status));
	}
	const char* name = nullptr;
	// The name is an extra: if the lookup fails, the id alone is printed and the command still
	// succeeds.
	if (BTranslatorRoster::Default()->GetTranslatorInfo(found.translator, &name, nullptr, nullptr)
			== B_OK
		&& name != nullptr)
		printf("translator: %u %s\n", found.translator, name);
	else
		printf("translator: %u\n", found.translator);
	printf("format: %s %s %s\n", typeCode(found.type).c_str(), found.MIME, found.name);
	// Bounds are inclusive: a picture 640 pixels wide runs from 0 to 639, so its IntegerWidth is
	// 639.
	printf("width: %d\n", bitmap->Bounds().IntegerWidth() + 1);
	printf("height: %d\n", bitmap->Bounds().IntegerHeight() + 1);
	printf("color space: %s\n", spaceName(bitmap->ColorSpace()));
	if (truncated)
		printf("truncated: yes\n");
	delete bitmap;
	return 0;
}

// Names and MIME types are compared without regard to case, type codes exactly.
bool matches(const translation_format& format, const char* wanted)
{
	if (strcasecmp(format.name, wanted) == 0 || strcasecmp(format.MIME, wanted) == 0)
		return true;
	// A four-character code, with or without quotes; short codes are
	// padded with spaces as the formats write them.
	std::string code = wanted;
	// The length test keeps a lone quote character from counting as both the opening and the
	// closing one.
	if (code.size() >= 2 && code.front() == '\'' && code.back() == '\'')
		code = code.substr(1, code.size() - 2);
	if (code.empty() || code.size() > 4)
		return false;
	// "PNG" becomes "PNG ", which packs to 0x504e4720.
	code.resize(4, ' ');
	// The casts to uint8 stop a character above 127 from being sign-extended over the other bytes
	// where char is signed.
	uint32 type = uint32(uint8(code[0])) << 24 | uint32(uint8(code[1])) << 16
		| uint32(uint8(code[2])) << 8 | uint8(code[3]);
	return format.type == type;
}

// The MIME type of a usual file-name extension (png, jpg, tif, ...), with
// or without its dot, in any case.
const char* mimeForSuffix(const char* suffix)
{
	// One leading dot is skipped, so mimeForExtension can pass the suffix with its dot.
	if (suffix[0] == '.')
		suffix++;
	static const struct {
		const char* extension;
		const char* mime;
	} kExtensions[] = {
		{"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"},
		{"png", "image/png"}, {"gif", "image/gif"}, {"bmp", "image/bmp"},
		{"tga", "image/x-tga"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"},
		{"webp", "image/webp"}, {"heic", "image/heif"}, {"heif", "image/heif"},
		{"avif", "image/avif"}, {"jxl", "image/jxl"},
	};
	for (const auto& entry : kExtensions) {
		if (strcasecmp(suffix, entry.extension) == 0)
			return entry.mime;
	}
	return nullptr;
}

// Uses the last dot, so "a.tar.png" counts as png. Returns null if the name has no dot or its
// suffix is not in the table.
const char* mimeForExtension(const char* path)
{
	const char* dot = strrchr(path, '.');
	const char* slash = strrchr(path, '/');
	// A dot before the last slash belongs to a folder: "my.pics/cat" has no extension.
	if (dot == nullptr || (slash != nullptr && dot < slash))
		return nullptr;
	return mimeForSuffix(dot);
}

// The translator and type that write `wanted` (a name, MIME type or code).
bool findWriter(BTranslatorRoster* roster, const char* wanted, translator_id* outId,
	uint32* outType)
{
	translator_id* ids = nullptr;
	int32 count = 0;
	if (roster->GetAllTranslators(&ids, &count) != B_OK)
		return false;
	bool found = false;
	// The first match in roster order wins, and the outputs are written only when there is one. A
	// translator whose formats cannot be fetched is passed over.
	for (int32 i = 0; i < count && !found; i++) {
		const translation_format* formats = nullptr;
		int32 n = 0;
		if (roster->GetOutputFormats(ids[i], &formats, &n) != B_OK)
			continue;
		for (int32 j = 0; j < n; j++) {
			// The bitmap stream is what the translators exchange in memory, so it is not offered
			// as an output file format.
			if (formats[j].type != B_TRANSLATOR_BITMAP && matches(formats[j], wanted)) {
				*outId = ids[i];
				*outType = formats[j].type;
				found = true;
				break;
			}
		}
	}
	delete[] ids;
	return found;
}

// The writer is looked up before the picture is decoded, so an unknown format is reported at once.
// The output is opened only after the input has been decoded.
int convert(const char* in, const char* out, const char* wanted, bool partial)
{
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	// A given type is tried as an extension first, so "jpg" turns into image/jpeg. If it is not
	// one, it goes unchanged to findWriter as a name, MIME type or code.
	if (wanted == nullptr)
		wanted = mimeForExtension(out);
	else if (const char* mime = mimeForSuffix(wanted))
		wanted = mime;
	if (wanted == nullptr)
		return fail(std::string("cannot tell the output format from ") + out + "; use --type");
	translator_id writer = 0;
	uint32 type = 0;
	if (!findWriter(roster, wanted, &writer, &type))
		return fail(std::string("no translator writes ") + wanted);

	BBitmap* bitmap = nullptr;
	status_t decoded = FileDecoder::DecodeFile(in, &bitmap, roster);
	// Truncation is forgiven only with --partial; any other error ends the conversion.
	if (decoded != B_OK && !(decoded == B_PARTIAL_READ && partial)) {
		delete bitmap;
		return fail(std::string("cannot read ") + in + ": " + describe(decoded));
	}

	// Follows a link to its file, and leaves the old file whole unless the
	// new one is complete.
	BSafeFile output(out);
	status_t status = output.InitCheck();
	if (status == B_OK) {
		// The stream owns the bitmap while it is attached and would delete it on leaving this
		// block. Detaching hands it back, so that the single delete below serves both this path
		// and the one where the output could not be opened.
		BBitmapStream source(bitmap);
		status = roster->Translate(writer, &source, nullptr, &output, type);
		BBitmap* back = nullptr;
		source.DetachBitmap(&back);
		bitmap = back;
		// A translator reports a failed write as its own error; the file
		// knows the system's reason.
		if (status != B_OK && output.InitCheck() != B_OK)
			status = output.InitCheck();
	}
	delete bitmap;
	// Commit comes last and only after a successful translation, as it is what puts the new file
	// in place.
	if (status == B_OK)
		status = output.Commit();
	if (status != B_OK)
		return fail(std::string("cannot write ") + out + ": " + describe(status));
	return 0;
}

const char kUsage[] = "usage: lumo-translate --list | --info FILE [--partial]"
					 " | IN OUT [--type NAME|MIME|CODE|EXTENSION] [--partial]"
					 " | --version | --help  (--no-sandbox: decode in this process)";

// Goes through fail, so a wrong command line also exits with 1 and one line on standard error.
int usage()
{
	return fail(kUsage);
}

} // namespace

int main(int argc, char** argv)
{
	// These three options count only when they stand alone. Combined with anything else they reach
	// the loop below, which rejects them as unknown options.
	if (argc == 2 && strcmp(argv[1], "--list") == 0)
		return list();
	if (argc == 2 && strcmp(argv[1], "--version") == 0) {
		printf("%s %s\n", kProgram, LUMO_VERSION);
		return 0;
	}
	if (argc == 2 && strcmp(argv[1], "--help") == 0) {
		printf("%s\n", kUsage);
		return 0;
	}

	const char* info = nullptr;
	const char* in = nullptr;
	const char* out = nullptr;
	const char* type = nullptr;
	bool partial = false;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--type") == 0 || strcmp(argv[i], "--info") == 0) {
			// Both options start with two dashes, so the third character tells them apart.
			const char** value = argv[i][2] == 't' ? &type : &info;
			// A missing value and a repeated option are both refused. The next argument is taken
			// as the value whatever it looks like, even if it begins with dashes.
			if (i + 1 >= argc || *value != nullptr)
				return usage();
			*value = argv[++i];
		} else if (strcmp(argv[i], "--partial") == 0) {
			partial = true;
		} else if (strcmp(argv[i], "--no-sandbox") == 0) {
			// Set while the arguments are read, so it holds for the decoding wherever it stands on
			// the command line.
			FileDecoder::SetSandboxed(false);
		} else if (argv[i][0] == '-' && argv[i][1] == '-') {
			// Only two dashes mark an option; a name with a single leading dash is accepted as a
			// file.
			return usage();
		} else if (in == nullptr) {
			in = argv[i];
		} else if (out == nullptr) {
			out = argv[i];
		} else {
			return usage();
		}
	}
	// The local variable hides the function of the same name, hence the "::". Testing in is enough
	// to rule out file operands, because out is filled only after in.
	if (info != nullptr)
		return in == nullptr && type == nullptr ? ::info(info, partial) : usage();
	if (in == nullptr || out == nullptr)
		return usage();
	return convert(in, out, type, partial);
}
