// lumo-translate: converts and inspects images with the same translators
// as the viewer.
//
//   lumo-translate --list
//   lumo-translate --info FILE
//   lumo-translate IN OUT [--type NAME|MIME|CODE]
//
// Exit status 0 on success, 1 with one line on standard error otherwise.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <FileDecoder.h>
#include <TranslationUtils.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

namespace {

const char* kProgram = "lumo-translate";

// A file opened on a descriptor, for reading the input and writing the
// temporary output.
class FileStream : public BPositionIO {
public:
	explicit FileStream(int fd) : fFD(fd) {}
	~FileStream() override
	{
		if (fFD >= 0)
			close(fFD);
	}
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override
	{
		ssize_t n = pread(fFD, buffer, size, position);
		return n >= 0 ? n : ssize_t(B_IO_ERROR);
	}
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override
	{
		ssize_t n = pwrite(fFD, buffer, size, position);
		return n >= 0 ? n : ssize_t(errno == ENOSPC ? B_DEVICE_FULL : B_IO_ERROR);
	}
	off_t Seek(off_t position, uint32 mode) override
	{
		off_t size = 0;
		GetSize(&size);
		off_t target = mode == SEEK_SET ? position
			: mode == SEEK_CUR          ? fPosition + position
										: size + position;
		if (target < 0)
			return B_BAD_VALUE;
		fPosition = target;
		return fPosition;
	}
	off_t Position() const override { return fPosition; }
	status_t GetSize(off_t* size) const override
	{
		struct stat st;
		if (fstat(fFD, &st) != 0)
			return B_IO_ERROR;
		*size = st.st_size;
		return B_OK;
	}
	int Release()
	{
		int fd = fFD;
		fFD = -1;
		return fd;
	}

private:
	int fFD;
	off_t fPosition = 0;
};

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
		case B_ENTRY_NOT_FOUND:
			return "no such file";
		case B_PERMISSION_DENIED:
			return "permission denied";
		case B_IS_A_DIRECTORY:
			return "is a directory";
		case B_DEVICE_FULL:
			return "the disk is full";
		default:
			return "error";
	}
}

int fail(const std::string& message)
{
	fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
	return 1;
}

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

status_t openRead(const char* path, FileStream** outStream)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return errno == ENOENT ? B_ENTRY_NOT_FOUND
			: errno == EACCES  ? B_PERMISSION_DENIED
							   : B_IO_ERROR;
	struct stat st;
	if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
		close(fd);
		return B_IS_A_DIRECTORY;
	}
	*outStream = new FileStream(fd);
	return B_OK;
}

void printFormats(const char* label, const translation_format* formats, int32 count)
{
	for (int32 i = 0; i < count; i++) {
		printf("  %s %s %-22s %s\n", label, typeCode(formats[i].type).c_str(), formats[i].MIME,
			formats[i].name);
	}
}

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
		printf("%u %s (version %d.%02d): %s\n", ids[i], name, version / 100, version % 100, info);
		const translation_format* formats = nullptr;
		int32 n = 0;
		if (roster->GetInputFormats(ids[i], &formats, &n) == B_OK)
			printFormats("in ", formats, n);
		if (roster->GetOutputFormats(ids[i], &formats, &n) == B_OK)
			printFormats("out", formats, n);
	}
	delete[] ids;
	return 0;
}

int info(const char* path)
{
	FileStream* file = nullptr;
	if (status_t status = openRead(path, &file); status != B_OK)
		return fail(std::string("cannot read ") + path + ": " + describe(status));
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	translator_info found{};
	status_t status = roster->Identify(file, nullptr, &found);
	if (status != B_OK) {
		delete file;
		return fail(std::string("cannot read ") + path + ": " + describe(status));
	}
	delete file;
	// The pixels come from a decoder process, as the viewer's do.
	BBitmap* bitmap = nullptr;
	status = FileDecoder::DecodeFile(path, &bitmap);
	if (bitmap == nullptr)
		return fail(std::string("cannot decode ") + path + ": " + describe(status));
	const char* name = nullptr;
	roster->GetTranslatorInfo(found.translator, &name, nullptr, nullptr);
	printf("translator: %u %s\n", found.translator, name);
	printf("format: %s %s %s\n", typeCode(found.type).c_str(), found.MIME, found.name);
	printf("width: %d\n", bitmap->Bounds().IntegerWidth() + 1);
	printf("height: %d\n", bitmap->Bounds().IntegerHeight() + 1);
	printf("color space: %s\n", spaceName(bitmap->ColorSpace()));
	delete bitmap;
	return 0;
}

bool matches(const translation_format& format, const char* wanted)
{
	if (strcasecmp(format.name, wanted) == 0 || strcasecmp(format.MIME, wanted) == 0)
		return true;
	// A four-character code, with or without quotes; short codes are
	// padded with spaces as the formats write them.
	std::string code = wanted;
	if (code.size() >= 2 && code.front() == '\'' && code.back() == '\'')
		code = code.substr(1, code.size() - 2);
	if (code.empty() || code.size() > 4)
		return false;
	code.resize(4, ' ');
	uint32 type = uint32(uint8(code[0])) << 24 | uint32(uint8(code[1])) << 16
		| uint32(uint8(code[2])) << 8 | uint8(code[3]);
	return format.type == type;
}

const char* mimeForExtension(const char* path)
{
	const char* dot = strrchr(path, '.');
	const char* slash = strrchr(path, '/');
	if (dot == nullptr || (slash != nullptr && dot < slash))
		return nullptr;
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
		if (strcasecmp(dot + 1, entry.extension) == 0)
			return entry.mime;
	}
	return nullptr;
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
	for (int32 i = 0; i < count && !found; i++) {
		const translation_format* formats = nullptr;
		int32 n = 0;
		if (roster->GetOutputFormats(ids[i], &formats, &n) != B_OK)
			continue;
		for (int32 j = 0; j < n; j++) {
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

int convert(const char* in, const char* out, const char* wanted)
{
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	if (wanted == nullptr)
		wanted = mimeForExtension(out);
	if (wanted == nullptr)
		return fail(std::string("cannot tell the output format from ") + out + "; use --type");
	translator_id writer = 0;
	uint32 type = 0;
	if (!findWriter(roster, wanted, &writer, &type))
		return fail(std::string("no translator writes ") + wanted);

	BBitmap* bitmap = nullptr;
	status_t status = FileDecoder::DecodeFile(in, &bitmap);
	if (bitmap == nullptr)
		return fail(std::string("cannot read ") + in + ": " + describe(status));

	// Written beside the target and renamed over it only when complete, so
	// a failure leaves an existing file as it was.
	std::string target = out;
	size_t slash = target.rfind('/');
	std::string directory = slash == std::string::npos ? "." : target.substr(0, slash);
	std::string temporary = directory + "/.lumo-translate-XXXXXX";
	int fd = mkstemp(temporary.data());
	if (fd < 0) {
		delete bitmap;
		return fail(std::string("cannot write ") + out + ": " + strerror(errno));
	}
	struct stat st;
	mode_t mode = stat(out, &st) == 0 ? (st.st_mode & 07777) : mode_t(0666 & ~[] {
		mode_t mask = umask(0);
		umask(mask);
		return mask;
	}());
	FileStream output(fd);
	BBitmapStream source(bitmap);
	status = roster->Translate(writer, &source, nullptr, &output, type);
	BBitmap* back = nullptr;
	source.DetachBitmap(&back);
	delete back;
	bool ok = status == B_OK && fsync(fd) == 0 && fchmod(fd, mode) == 0;
	close(output.Release());
	if (!ok || rename(temporary.c_str(), out) != 0) {
		int error = errno;
		unlink(temporary.c_str());
		if (status != B_OK)
			return fail(std::string("cannot write ") + out + ": " + describe(status));
		return fail(std::string("cannot write ") + out + ": " + strerror(error));
	}
	return 0;
}

int usage()
{
	return fail("usage: lumo-translate --list | --info FILE | IN OUT [--type NAME|MIME|CODE]");
}

} // namespace

int main(int argc, char** argv)
{
	if (argc == 2 && strcmp(argv[1], "--list") == 0)
		return list();
	if (argc == 3 && strcmp(argv[1], "--info") == 0)
		return info(argv[2]);

	const char* in = nullptr;
	const char* out = nullptr;
	const char* type = nullptr;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--type") == 0) {
			if (i + 1 >= argc || type != nullptr)
				return usage();
			type = argv[++i];
		} else if (argv[i][0] == '-' && argv[i][1] == '-') {
			return usage();
		} else if (in == nullptr) {
			in = argv[i];
		} else if (out == nullptr) {
			out = argv[i];
		} else {
			return usage();
		}
	}
	if (in == nullptr || out == nullptr)
		return usage();
	return convert(in, out, type);
}
