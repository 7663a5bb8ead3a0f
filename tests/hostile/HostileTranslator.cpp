/*
 * Recognises test files that begin with a magic text and misbehaves in the way named by the words
 * after it. Identify accepts such a file with a mode, Translate acts the mode out, and OpenFrames
 * passes modes starting with "frames-" to HostileFrames, which misbehaves partway through an
 * animation. Some modes write straight to the decoder's socket instead of returning a picture. The
 * translator keeps nothing between calls: each reads the mode from the source again.
 */
#include "HostileTranslator.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <FrameSource.h>

#include "DecoderProtocol.h"

namespace {

constexpr uint32 kHostileType = 'HSTL';
constexpr char kHostileMagic[] = "LUMO-HOSTILE ";

const translation_format kInputs[] = {
	{kHostileType, B_TRANSLATOR_BITMAP, 0.1f, 0.1f, "application/x-lumo-hostile", "Hostile"},
};
const translation_format kOutputs[] = {
	{B_TRANSLATOR_BITMAP, B_TRANSLATOR_BITMAP, 0.1f, 0.1f, "image/x-be-bitmap", "Bitmap"},
};

std::string mode_of(BPositionIO* source)
{
	char text[512] = {};
	ssize_t got = source->ReadAt(0, text, sizeof(text) - 1);
	size_t magic = strlen(kHostileMagic);
	// The length is cast to signed so that a failed read, with got negative, also counts as too
	// short.
	if (got < static_cast<ssize_t>(magic) || memcmp(text, kHostileMagic, magic) != 0)
		return "";
	std::string mode(text + magic, static_cast<size_t>(got) - magic);
	// "crash \n" becomes "crash". When only blanks follow the magic, npos + 1 wraps to 0 and the
	// whole text is erased, so Identify declines the file.
	mode.erase(mode.find_last_not_of(" \n") + 1);
	return mode;
}

status_t write_picture(BPositionIO* destination, int32 width, int32 height, color_space space,
	const void* pixel, size_t pixelSize)
{
	TranslatorBitmap header{};
	header.magic = B_TRANSLATOR_BITMAP;
	header.bounds = BRect(0, 0, width - 1, height - 1);
	// Rows are padded to a multiple of 4 bytes: one grey pixel takes 4, two 32-bit pixels take 8.
	header.rowBytes = static_cast<uint32>((width * pixelSize + 3) & ~size_t(3));
	header.colors = space;
	header.dataSize = header.rowBytes * height;
	uint8 bytes[B_TRANSLATOR_BITMAP_HEADER_SIZE];
	translator_bitmap_to_stream(header, bytes);
	if (destination->Write(bytes, sizeof(bytes)) != sizeof(bytes))
		return B_IO_ERROR;
	std::vector<uint8> rows(header.dataSize, 0);
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++)
			memcpy(rows.data() + y * header.rowBytes + x * pixelSize, pixel, pixelSize);
	}
	return destination->Write(rows.data(), rows.size()) == ssize_t(rows.size()) ? B_OK : B_IO_ERROR;
}

// Sends a frame reply with the memory's descriptor attached as SCM_RIGHTS data, which gives the
// receiver a descriptor of its own. The size claimed comes from side alone and is not compared
// with the memory.
void send_forged_frame(int memory, int32 side)
{
	using namespace DecoderProtocol;
	Reply frame{};
	frame.magic = kMagic;
	frame.op = kFrame;
	frame.width = side;
	frame.height = side;
	frame.bytesPerRow = side * 4;
	frame.colorSpace = B_RGB32;
	char control[CMSG_SPACE(sizeof(int))] = {};
	iovec io{&frame, sizeof(frame)};
	msghdr header{};
	header.msg_iov = &io;
	header.msg_iovlen = 1;
	header.msg_control = control;
	header.msg_controllen = sizeof(control);
	// Reads the control fields of header, so these have to be set first.
	cmsghdr* c = CMSG_FIRSTHDR(&header);
	c->cmsg_level = SOL_SOCKET;
	c->cmsg_type = SCM_RIGHTS;
	c->cmsg_len = CMSG_LEN(sizeof(int));
	memcpy(CMSG_DATA(c), &memory, sizeof(int));
	sendmsg(kSocket, &header, 0);
}

void sleep_for_ever()
{
	while (true)
		sleep(1);
}

// Stays alive after writing, so the reader has the stray bytes to deal with and not a closed
// socket.
void write_garbage_and_sleep()
{
	(void)!write(DecoderProtocol::kSocket, "nonsense", 7);
	sleep_for_ever();
}

// Plays five 2 x 2 frames, coloured red, green, blue, red, green. Three modes misbehave at the
// third; other modes play to the end.
class HostileFrames : public FrameSource {
public:
	HostileFrames(BPositionIO* source, std::string mode)
		: fSource(source), fMode(std::move(mode)), fCanvas(BRect(0, 0, 1, 1), B_RGBA32)
	{
	}

	status_t NextFrame(const BBitmap** outFrame, bigtime_t* outDelay) override
	{
		*outFrame = nullptr;
		*outDelay = 0;
		// Counted before the test, so two good frames have been given out when the trouble starts.
		if (++fGiven == 3) {
			if (fMode == "frames-crash") {
				volatile int* nowhere = nullptr;
				*nowhere = 1;
			} else if (fMode == "frames-hang") {
				sleep_for_ever();
			} else if (fMode == "frames-garbage") {
				write_garbage_and_sleep();
			}
		}
		if (fGiven > 5)
			return B_ENTRY_NOT_FOUND;
		static const uint32 kColours[] = {0xffff0000, 0xff00ff00, 0xff0000ff};
		uint32* pixels = static_cast<uint32*>(fCanvas.WritableBits());
		// Two 4-byte pixels fill a row without padding, so the four can be written in one run.
		for (int i = 0; i < 4; i++)
			pixels[i] = kColours[(fGiven - 1) % 3];
		*outFrame = &fCanvas;
		*outDelay = 100000;
		return B_OK;
	}
	status_t Rewind() override
	{
		// Also arms the misbehaviour again for the next third frame.
		fGiven = 0;
		return B_OK;
	}
	int32 PlayCount() const override { return 0; }

private:
	std::unique_ptr<BPositionIO> fSource;
	std::string fMode;
	BBitmap fCanvas;
	int32 fGiven = 0;
};

} // namespace

const translation_format* HostileTranslator::InputFormats(int32* outCount) const
{
	*outCount = 1;
	return kInputs;
}

const translation_format* HostileTranslator::OutputFormats(int32* outCount) const
{
	*outCount = 1;
	return kOutputs;
}

status_t HostileTranslator::Identify(BPositionIO* inSource, const translation_format*, BMessage*,
	translator_info* outInfo, uint32 outType)
{
	if (outType != 0 && outType != B_TRANSLATOR_BITMAP)
		return B_NO_TRANSLATOR;
	if (mode_of(inSource).empty())
		return B_NO_TRANSLATOR;
	outInfo->type = kHostileType;
	outInfo->group = B_TRANSLATOR_BITMAP;
	outInfo->quality = kInputs[0].quality;
	outInfo->capability = kInputs[0].capability;
	strcpy(outInfo->name, kInputs[0].name);
	strcpy(outInfo->MIME, kInputs[0].MIME);
	return B_OK;
}

status_t HostileTranslator::Translate(BPositionIO* inSource, const translator_info*, BMessage*,
	uint32, BPositionIO* outDestination)
{
	using namespace DecoderProtocol;
	std::string mode = mode_of(inSource);
	if (mode == "crash") {
		// volatile keeps the compiler from dropping the store to the null address.
		volatile int* nowhere = nullptr;
		*nowhere = 1;
	} else if (mode == "abort") {
		abort();
	} else if (mode == "exit") {
		// Ends with a success status but without exit handlers or flushed buffers, so no picture
		// is returned.
		_exit(0);
	} else if (mode == "hang") {
		sleep_for_ever();
	} else if (mode == "spin") {
		// Unlike "hang", this keeps the processor busy; volatile stops the loop from being
		// optimised away.
		volatile uint64 turns = 0;
		while (true)
			turns = turns + 1;
	} else if (mode == "memory") {
		// Reserved, not touched: the address-space limit is what stops it,
		// without the machine's memory being used.
		for (int i = 0; i < 4096; i++) {
			// Each block is 64 MB and none is freed, so the 4096 turns add up to 256 GB.
			if (malloc(size_t(64) << 20) == nullptr)
				return B_NO_MEMORY;
		}
		return B_ERROR; // 256 GB of address space: there was no limit
	} else if (mode == "fork" || mode == "socket" || mode == "exec") {
		// Coming back at all means the call was let through: the picture
		// says so (255), where the filter should have ended the process.
		if (mode == "fork") {
			if (fork() == 0)
				_exit(0);
		} else if (mode == "socket") {
			socket(AF_INET, SOCK_STREAM, 0);
		} else {
			execl("/nonexistent/program", "program", nullptr);
		}
		const uint8 madeIt = 255;
		return write_picture(outDestination, 1, 1, B_GRAY8, &madeIt, 1);
	} else if (mode == "open" || mode.rfind("open ", 0) == 0) {
		// "open /tmp/a" tries /tmp/a. A refused open is an ordinary result here, reported as a
		// pixel of 0 where success gives 255.
		const std::string path = mode == "open" ? "/etc/passwd" : mode.substr(5);
		int fd = open(path.c_str(), O_RDONLY);
		uint8 opened = fd >= 0 ? 255 : 0;
		if (fd >= 0)
			close(fd);
		return write_picture(outDestination, 1, 1, B_GRAY8, &opened, 1);
	} else if (mode == "forge" || mode == "unsealed") {
		// The decoder has said kOpen already: this comes as the frame, over
		// 4 KB of memory: claiming 16384 x 16384 over it sealed, or 16 x 16
		// over it unsealed (so that it could shrink under the viewer).
		int memory = memfd_create("forged", MFD_ALLOW_SEALING);
		(void)!ftruncate(memory, 4096);
		int32 side = 16;
		if (mode == "forge") {
			// Fixes the size at 4096 bytes and bars further seals, so only the claim is false:
			// 16384 x 16384 x 4 is 1 GB. The unsealed case needs 16 x 16 x 4 = 1024 bytes, which
			// fit, leaving the absent seals as its one fault.
			fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
			side = 16384;
		}
		send_forged_frame(memory, side);
		sleep_for_ever();
	} else if (mode == "garbage") {
		write(kSocket, "nonsense", 7);
		sleep_for_ever();
	} else if (mode == "fine") {
		// The well-behaved case: a valid picture by the same route.
		const uint32 pixel = 0x11223344;
		return write_picture(outDestination, 2, 2, B_RGB32, &pixel, 4);
	} else if (mode.rfind("frames-", 0) == 0) {
		// The still picture of an animated file; its frames come from OpenFrames.
		const uint32 red = 0xffff0000;
		return write_picture(outDestination, 2, 2, B_RGBA32, &red, 4);
	}
	// Identify accepts whatever mode is not empty, so an unknown word is turned down only here.
	return B_ILLEGAL_DATA;
}

status_t HostileTranslator::OpenFrames(BPositionIO* inSource, FrameSource** outFrames)
{
	*outFrames = nullptr;
	std::string mode = mode_of(inSource);
	if (mode.rfind("frames-", 0) != 0) {
		// The source is taken over even on refusal; otherwise HostileFrames owns it.
		delete inSource;
		return B_NO_TRANSLATOR;
	}
	*outFrames = new HostileFrames(inSource, mode);
	return B_OK;
}
