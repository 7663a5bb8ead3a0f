// Files that crash, hang, exhaust or subvert a decoder (through the test
// decoder's HostileTranslator, tests/hostile/): each costs only itself.
// The viewer's side gets an error for that file, decodes the next one, and
// keeps no process, descriptor or shared memory of the failed decoder.

#include "DecoderLeakProbe.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <Bitmap.h>
#include <FileDecoder.h>
#include <FrameSource.h>

#include "DecoderPool.h"
#include "DecoderProtocol.h"

namespace {

// A font file of the system's, or "" when there is none.
std::string FirstFont()
{
	std::error_code error;
	for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts", error);
	     !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
		std::string extension = it->path().extension().string();
		if (it->is_regular_file() && (extension == ".ttf" || extension == ".otf"))
			return it->path().string();
	}
	return "";
}

class HostileDecoder : public ::testing::Test {
protected:
	void SetUp() override
	{
		FileDecoder::SetSandboxed(true);
		DecoderPool::Default().SetDecoderPath(LUMO_BINARY_DIR "/lumo-decoder-hostile");
		fTimeout = DecoderPool::Default().Timeout();
		// Short, for the hanging decoders, but the start of a sanitized
		// decoder on a loaded machine fits in it.
		DecoderPool::Default().SetTimeout(6000000);
	}
	void TearDown() override
	{
		DecoderPool::Default().SetTimeout(fTimeout);
		DecoderPool::Default().SetDecoderPath(DecoderPool::DecoderPath());
	}

	status_t Decode(const std::string& mode, std::unique_ptr<BBitmap>* outBitmap = nullptr)
	{
		std::string name = mode;
		std::replace_if(name.begin(), name.end(), [](char c) { return c == '/' || c == ' '; }, '_');
		std::string path = fFolder.WriteFile(name, "LUMO-HOSTILE " + mode);
		BBitmap* bitmap = nullptr;
		status_t status = FileDecoder::DecodeFile(path.c_str(), &bitmap);
		if (outBitmap != nullptr)
			outBitmap->reset(bitmap);
		else
			delete bitmap;
		return status;
	}

	void ExpectNextPictureShows()
	{
		std::unique_ptr<BBitmap> next;
		ASSERT_EQ(Decode("fine", &next), B_OK);
		ASSERT_EQ(next->Bounds(), BRect(0, 0, 1, 1));
		EXPECT_EQ(static_cast<const uint32*>(next->Bits())[3], 0x11223344u);
	}

	TempDir fFolder;
	bigtime_t fTimeout = 0;
};

} // namespace

TEST_F(HostileDecoder, EachMisbehaviourFailsOnlyItsFile)
{
	using namespace DecoderProtocol;
	bool memoryLimited = (DecoderPool::Default().Lockdown() & kMemoryLimit) != 0;
	const struct {
		const char* mode;
		status_t expected;
	} cases[] = {
		{"crash", B_ERROR},   // SIGSEGV
		{"abort", B_ERROR},   // SIGABRT
		{"exit", B_ERROR},    // gone in the middle of the decode
		{"hang", B_TIMED_OUT}, // the watchdog
		{"spin", B_TIMED_OUT},
		{"fork", B_ERROR},    // seccomp ends the process
		{"exec", B_ERROR},
		{"socket", B_ERROR},
		{"forge", B_BAD_DATA}, // a picture bigger than its memory
		{"unsealed", B_BAD_DATA}, // memory that could shrink under the viewer
		{"garbage", B_BAD_DATA},
		{"memory", B_NO_MEMORY}, // RLIMIT_AS
	};
	DecoderLeakProbe probe;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.mode);
		if (std::string(c.mode) == "memory" && !memoryLimited)
			continue; // sanitized build: no address-space limit to meet
		EXPECT_EQ(Decode(c.mode), c.expected);
		ExpectNextPictureShows();
	}
	probe.ExpectNothingLeft();
}

// A decoder that fails in the middle of an animation ends that animation
// only: the frames it gave stay readable, every later request fails at
// once, and nothing of the decoder is left once the session is deleted.
TEST_F(HostileDecoder, FailingFrameEndsOnlyItsAnimation)
{
	const struct {
		const char* mode;
		status_t expected;
	} cases[] = {
		{"frames-crash", B_ERROR},
		{"frames-hang", B_TIMED_OUT},
		{"frames-garbage", B_BAD_DATA},
	};
	DecoderLeakProbe probe;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.mode);
		std::string path = fFolder.WriteFile(c.mode, std::string("LUMO-HOSTILE ") + c.mode);
		FrameSource* raw = nullptr;
		ASSERT_EQ(FileDecoder::OpenFrames(path.c_str(), &raw), B_OK);
		std::unique_ptr<FrameSource> frames(raw);
		const BBitmap* frame = nullptr;
		bigtime_t delay = 0;
		ASSERT_EQ(frames->NextFrame(&frame, &delay), B_OK);
		EXPECT_EQ(static_cast<const uint32*>(frame->Bits())[0], 0xffff0000u);
		ASSERT_EQ(frames->NextFrame(&frame, &delay), B_OK);
		EXPECT_EQ(static_cast<const uint32*>(frame->Bits())[3], 0xff00ff00u);
		EXPECT_EQ(delay, 100000);

		EXPECT_EQ(frames->NextFrame(&frame, &delay), c.expected);
		EXPECT_EQ(frame, nullptr);
		EXPECT_NE(frames->Rewind(), B_OK);
		EXPECT_NE(frames->NextFrame(&frame, &delay), B_OK);
		frames.reset();
		ExpectNextPictureShows();
	}
	probe.ExpectNothingLeft();
}

TEST_F(HostileDecoder, DecoderCannotOpenFiles)
{
	// Files this process can read: the system's, the user's (the test's own
	// folder, the file being decoded itself). Only the fonts may be opened
	// in there, and only where the decoder has its font root.
	const std::string mine = fFolder.WriteFile("private.txt", "the user's own");
	const std::string font = FirstFont();
	// The first decoder after a start has the common formats only, and no
	// fonts: once it is used, every decoder has them all, font root too.
	ASSERT_EQ(Decode("fine"), B_OK);
	DecoderPool::Default().Settle();
	const bool fontRoot = (DecoderPool::Default().Lockdown() & DecoderProtocol::kFontRoot) != 0;
	const struct {
		std::string path;
		bool opens;
	} cases[] = {
		{"/etc/passwd", false},
		{mine, false},
		{LUMO_SOURCE_DIR "/CMakeLists.txt", false},
		{font, fontRoot},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		if (c.path.empty())
			continue;
		ASSERT_EQ(access(c.path.c_str(), R_OK), 0);
		std::unique_ptr<BBitmap> probe;
		ASSERT_EQ(Decode("open " + c.path, &probe), B_OK);
		ASSERT_EQ(probe->ColorSpace(), B_GRAY8);
		EXPECT_EQ(static_cast<const uint8*>(probe->Bits())[0], c.opens ? 255 : 0);
	}
}

TEST_F(HostileDecoder, NoSandboxMeansInProcess)
{
	// The hostile translator exists only in the test decoder: in process,
	// nobody reads its files.
	FileDecoder::SetSandboxed(false);
	EXPECT_EQ(Decode("fine"), B_NO_TRANSLATOR);
	FileDecoder::SetSandboxed(true);
	EXPECT_EQ(Decode("fine"), B_OK);
}

TEST_F(HostileDecoder, MissingDecoderFailsEveryDecodeCleanly)
{
	DecoderLeakProbe probe;
	DecoderPool::Default().SetDecoderPath(fFolder.PathOf("no-such-decoder"));
	EXPECT_EQ(Decode("fine"), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(Decode("fine"), B_ENTRY_NOT_FOUND);
	DecoderPool::Default().SetDecoderPath(LUMO_BINARY_DIR "/lumo-decoder-hostile");
	ExpectNextPictureShows();
}
