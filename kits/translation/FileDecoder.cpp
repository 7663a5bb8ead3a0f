#include <FileDecoder.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <FrameSource.h>
#include <TranslationUtils.h>
#include <Translator.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

#include "DecoderPool.h"
#include "FrameHints.h"

namespace {

status_t statusFromErrno(int error)
{
	switch (error) {
		case ENOENT:
		case ENOTDIR:
			return B_ENTRY_NOT_FOUND;
		case EACCES:
		case EPERM:
			return B_PERMISSION_DENIED;
		case ENOMEM:
			return B_NO_MEMORY;
		default:
			return B_IO_ERROR;
	}
}

// A read-only file read with pread, so that decoders pay one system call
// per buffer and nothing else.
class ReadOnlyFile : public BPositionIO {
public:
	explicit ReadOnlyFile(int fd, off_t size) : fFD(fd), fSize(size) {}
	~ReadOnlyFile() override
	{
		if (fFD >= 0)
			close(fFD);
	}

	// For the decoder process, which gets the open file itself.
	int Descriptor() const { return fFD; }

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override
	{
		if (position < 0)
			return B_BAD_VALUE;
		while (true) {
			ssize_t n = pread(fFD, buffer, size, position);
			if (n >= 0)
				return n;
			if (errno != EINTR)
				return statusFromErrno(errno);
		}
	}
	ssize_t WriteAt(off_t, const void*, size_t) override { return B_NOT_ALLOWED; }
	off_t Seek(off_t position, uint32 mode) override
	{
		off_t target = mode == SEEK_SET ? position
			: mode == SEEK_CUR          ? fPosition + position
			: mode == SEEK_END          ? fSize + position
										: -1;
		if (target < 0)
			return B_BAD_VALUE;
		fPosition = target;
		return fPosition;
	}
	off_t Position() const override { return fPosition; }
	status_t GetSize(off_t* size) const override
	{
		*size = fSize;
		return B_OK;
	}

private:
	int fFD = -1;
	off_t fSize = 0;
	off_t fPosition = 0;
};

status_t kind_of(const struct stat& st)
{
	if (S_ISREG(st.st_mode))
		return B_OK;
	return S_ISDIR(st.st_mode) ? B_IS_A_DIRECTORY : B_BAD_TYPE;
}

// A stream that already is a bitmap stream needs no translator: its bytes
// go into the bitmap as they are.
status_t copy_bitmap_stream(BPositionIO* source, BBitmapStream* destination)
{
	uint8 buffer[64 * 1024];
	off_t position = source->Position();
	while (true) {
		off_t size = 0;
		if (destination->Bitmap() != nullptr && destination->GetSize(&size) == B_OK &&
		    destination->Position() >= size)
			break; // complete; what follows is not ours
		ssize_t n = source->ReadAt(position, buffer, sizeof(buffer));
		if (n < 0)
			return status_t(n);
		if (n == 0)
			break;
		ssize_t written = destination->Write(buffer, size_t(n));
		if (written < 0)
			return status_t(written);
		position += n;
		if (written < n)
			break; // past the end of the picture
	}
	off_t size = 0;
	destination->GetSize(&size);
	if (destination->Bitmap() == nullptr || destination->Position() < size)
		return B_BAD_DATA;
	return B_OK;
}

bool starts_as_bitmap_stream(BPositionIO* source)
{
	uint8 magic[4];
	return source->ReadAt(source->Position(), magic, 4) == 4 &&
	       (uint32(magic[0]) << 24 | uint32(magic[1]) << 16 | uint32(magic[2]) << 8 | magic[3]) ==
	           B_TRANSLATOR_BITMAP;
}

} // namespace

status_t FileDecoder::OpenFile(const char* path, BPositionIO** outFile)
{
	*outFile = nullptr;
	if (path == nullptr)
		return B_BAD_VALUE;
	// A FIFO would block the open until a writer comes, and a device may
	// answer for ever: neither is opened at all, and what is opened is
	// opened without waiting, in case the name changed in between.
	struct stat st;
	if (stat(path, &st) != 0)
		return statusFromErrno(errno);
	if (status_t status = kind_of(st); status != B_OK)
		return status;
	int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		return statusFromErrno(errno);
	status_t status = fstat(fd, &st) == 0 ? kind_of(st) : statusFromErrno(errno);
	if (status == B_OK) {
		*outFile = new (std::nothrow) ReadOnlyFile(fd, st.st_size);
		if (*outFile == nullptr)
			status = B_NO_MEMORY;
	}
	if (status != B_OK)
		close(fd);
	return status;
}

status_t FileDecoder::InspectFile(const char* path, translator_info* outInfo, BBitmap** outBitmap)
{
	*outInfo = translator_info{};
	*outBitmap = nullptr;
	BPositionIO* file = nullptr;
	if (status_t status = OpenFile(path, &file); status != B_OK)
		return status;
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	if (!IsSandboxed()) {
		status_t status = roster->Identify(file, nullptr, outInfo);
		if (status == B_OK) {
			file->Seek(0, SEEK_SET);
			*outBitmap = BTranslationUtils::GetBitmap(file, roster);
			status = BTranslationUtils::LastStatus();
		}
		delete file;
		return status;
	}
	uint32 translator = 0;
	uint32 type = 0;
	status_t status = DecoderPool::Default().Decode(
		static_cast<ReadOnlyFile*>(file)->Descriptor(), outBitmap, 0, nullptr, &translator, &type);
	delete file;
	if (translator == 0)
		return status == B_OK ? B_NO_TRANSLATOR : status;
	outInfo->translator = translator;
	outInfo->type = type;
	outInfo->group = B_TRANSLATOR_BITMAP;
	// The names come from the format the roster lists for that translator.
	const translation_format* formats = nullptr;
	int32 count = 0;
	if (roster->GetInputFormats(translator, &formats, &count) == B_OK) {
		for (int32 i = 0; i < count; i++) {
			if (formats[i].type != type)
				continue;
			outInfo->group = formats[i].group;
			outInfo->quality = formats[i].quality;
			outInfo->capability = formats[i].capability;
			snprintf(outInfo->name, sizeof(outInfo->name), "%s", formats[i].name);
			snprintf(outInfo->MIME, sizeof(outInfo->MIME), "%s", formats[i].MIME);
			break;
		}
	}
	return status;
}

status_t FileDecoder::DecodeFile(const char* path, BBitmap** outBitmap, BTranslatorRoster* roster)
{
	uint64 needed = 0;
	if (roster == nullptr || roster == BTranslatorRoster::Default())
		return DecodeFileWithin(path, 0, outBitmap, &needed);
	// A roster of the caller's own is not the decoders': in process.
	*outBitmap = nullptr;
	BPositionIO* file = nullptr;
	if (status_t status = OpenFile(path, &file); status != B_OK)
		return status;
	status_t status = DecodeStream(file, roster, 0, outBitmap, &needed);
	delete file;
	return status;
}

status_t FileDecoder::DecodeFileWithin(const char* path, uint64 maxBytes, BBitmap** outBitmap,
                                       uint64* outNeededBytes)
{
	*outBitmap = nullptr;
	*outNeededBytes = 0;
	BPositionIO* file = nullptr;
	if (status_t status = OpenFile(path, &file); status != B_OK)
		return status;
	status_t status;
	if (IsSandboxed()) {
		// Whether the picture animates is noted, ahead or not: the step to
		// it then asks no decoder, which would take the warm one made ready
		// for the next decode. OpenFile makes nothing but ReadOnlyFiles.
		int fd = static_cast<ReadOnlyFile*>(file)->Descriptor();
		bool animated = false;
		status = DecoderPool::Default().Decode(fd, outBitmap, maxBytes, outNeededBytes, nullptr,
		                                       nullptr, &animated);
		struct stat st;
		if (status == B_OK && *outBitmap != nullptr && fstat(fd, &st) == 0)
			FrameHints::Note(st, animated);
	} else {
		status = DecodeStream(file, nullptr, maxBytes, outBitmap, outNeededBytes);
	}
	delete file;
	return status;
}

status_t FileDecoder::DecodeStream(BPositionIO* stream, BTranslatorRoster* roster, uint64 maxBytes,
                                   BBitmap** outBitmap, uint64* outNeededBytes)
{
	*outBitmap = nullptr;
	*outNeededBytes = 0;
	if (stream == nullptr)
		return B_BAD_VALUE;
	if (roster == nullptr)
		roster = BTranslatorRoster::Default();
	BBitmapStream bitmapStream;
	bitmapStream.SetSizeLimit(maxBytes);
	status_t status =
	    starts_as_bitmap_stream(stream)
	        ? copy_bitmap_stream(stream, &bitmapStream)
	        : roster->Translate(stream, nullptr, nullptr, &bitmapStream, B_TRANSLATOR_BITMAP);
	// Whatever a translator makes of a refused write, the refusal is the
	// answer.
	if (bitmapStream.RefusedBytes() != 0) {
		*outNeededBytes = bitmapStream.RefusedBytes();
		return B_NO_MEMORY;
	}
	BBitmap* bitmap = nullptr;
	if (status == B_OK)
		status = bitmapStream.DetachBitmap(&bitmap);
	if (status != B_OK)
		return status;
	*outBitmap = bitmap;
	// The picture is returned all the same, with what could be decoded.
	return bitmapStream.IsTruncated() ? B_PARTIAL_READ : B_OK;
}

status_t FileDecoder::OpenFrames(const char* path, FrameSource** outFrames,
                                 BTranslatorRoster* roster)
{
	*outFrames = nullptr;
	BPositionIO* file = nullptr;
	if (status_t status = OpenFile(path, &file); status != B_OK)
		return status;
	if (IsSandboxed() && (roster == nullptr || roster == BTranslatorRoster::Default())) {
		int fd = static_cast<ReadOnlyFile*>(file)->Descriptor();
		// A picture a decoder found still needs no session.
		struct stat st;
		status_t status = fstat(fd, &st) == 0 && !FrameHints::MayAnimate(st)
			? B_NO_TRANSLATOR
			: DecoderPool::Default().OpenFrames(fd, outFrames);
		delete file;
		return status;
	}
	if (roster == nullptr)
		roster = BTranslatorRoster::Default();
	translator_info info;
	status_t status = roster != nullptr
	                      ? roster->Identify(file, nullptr, &info, 0, nullptr, B_TRANSLATOR_BITMAP)
	                      : B_NO_TRANSLATOR;
	BTranslator* translator = status == B_OK ? roster->TranslatorFor(info.translator) : nullptr;
	if (translator == nullptr) {
		delete file;
		return status != B_OK ? status : B_NO_TRANSLATOR;
	}
	file->Seek(0, SEEK_SET);
	return translator->OpenFrames(file, outFrames);
}
