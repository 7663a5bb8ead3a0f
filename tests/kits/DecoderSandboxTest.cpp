// Decoding in the sandboxed decoder process: the same pictures as in
// process, over shared memory that behaves like any bitmap's pixels, with
// nothing left behind.

#include "DecoderLeakProbe.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include <Bitmap.h>
#include <FileDecoder.h>
#include <FrameSource.h>
#include <ManualClock.h>
#include <TranslationUtils.h>

#include "DecoderPool.h"
#include "DecoderProtocol.h"
#include "SanitizedBuild.h"

namespace {

std::vector<std::string> sample_files()
{
	std::vector<std::string> files;
	for (const auto& entry : std::filesystem::directory_iterator(LUMO_SOURCE_DIR "/samples")) {
		if (entry.is_regular_file() && entry.path().extension() != ".md")
			files.push_back(entry.path().string());
	}
	std::sort(files.begin(), files.end());
	return files;
}

std::unique_ptr<BBitmap> decode(const std::string& path, bool sandboxed, status_t* outStatus)
{
	FileDecoder::SetSandboxed(sandboxed);
	BBitmap* bitmap = nullptr;
	*outStatus = FileDecoder::DecodeFile(path.c_str(), &bitmap);
	FileDecoder::SetSandboxed(true);
	return std::unique_ptr<BBitmap>(bitmap);
}

// A file decoded in a decoder process comes out as decoded in process.
void expect_decoded_as_in_process(const std::string& path)
{
	status_t inStatus, outStatus;
	std::unique_ptr<BBitmap> inProcess = decode(path, false, &inStatus);
	std::unique_ptr<BBitmap> sandboxed = decode(path, true, &outStatus);
	ASSERT_EQ(inStatus, B_OK);
	ASSERT_EQ(outStatus, B_OK);
	ASSERT_EQ(sandboxed->BitsLength(), inProcess->BitsLength());
	EXPECT_EQ(memcmp(sandboxed->Bits(), inProcess->Bits(), inProcess->BitsLength()), 0);
}

// A CMYK JPEG without a profile of its own, as a press workflow leaves
// it: what the standard press profile is for.
std::string write_cmyk_jpeg()
{
	std::string path =
	    std::filesystem::temp_directory_path() / ("lumo-cmyk-" + std::to_string(getpid()) + ".jpg");
	FILE* file = fopen(path.c_str(), "wb");
	if (file == nullptr)
		return "";
	jpeg_compress_struct info;
	jpeg_error_mgr error;
	info.err = jpeg_std_error(&error);
	jpeg_create_compress(&info);
	jpeg_stdio_dest(&info, file);
	info.image_width = 16;
	info.image_height = 8;
	info.input_components = 4;
	info.in_color_space = JCS_CMYK;
	jpeg_set_defaults(&info);
	jpeg_start_compress(&info, TRUE);
	uint8 row[16 * 4];
	for (int x = 0; x < 16; x++) {
		row[x * 4 + 0] = uint8(x * 16);
		row[x * 4 + 1] = x < 8 ? 200 : 0;
		row[x * 4 + 2] = 40;
		row[x * 4 + 3] = 10;
	}
	while (info.next_scanline < info.image_height) {
		JSAMPROW rows[1] = {row};
		jpeg_write_scanlines(&info, rows, 1);
	}
	jpeg_finish_compress(&info);
	jpeg_destroy_compress(&info);
	fclose(file);
	return path;
}

} // namespace

TEST(DecoderSandbox, DecodesEverySampleAsInProcess)
{
	// The default, unless the environment asks otherwise.
	const char* off = getenv("LUMO_NO_SANDBOX");
	if (off == nullptr || off[0] == '\0') {
		ASSERT_TRUE(FileDecoder::IsSandboxed());
	}
	std::vector<std::string> files = sample_files();
	ASSERT_FALSE(files.empty());
	for (const std::string& file : files) {
		SCOPED_TRACE(file);
		status_t inStatus, outStatus;
		std::unique_ptr<BBitmap> inProcess = decode(file, false, &inStatus);
		std::unique_ptr<BBitmap> sandboxed = decode(file, true, &outStatus);
		ASSERT_EQ(inStatus, B_OK);
		ASSERT_EQ(outStatus, B_OK);
		ASSERT_EQ(sandboxed->Bounds(), inProcess->Bounds());
		ASSERT_EQ(sandboxed->ColorSpace(), inProcess->ColorSpace());
		ASSERT_EQ(sandboxed->BytesPerRow(), inProcess->BytesPerRow());
		EXPECT_EQ(memcmp(sandboxed->Bits(), inProcess->Bits(), inProcess->BitsLength()), 0);
	}
}

// The decoder reads the standard CMYK profile before it locks itself
// down and builds its transform only when a picture needs it, once it can
// no longer open a file.
TEST(DecoderSandbox, CMYKWithoutProfileDecodesAsInProcess)
{
	std::string path = write_cmyk_jpeg();
	ASSERT_FALSE(path.empty());
	status_t inStatus, outStatus;
	std::unique_ptr<BBitmap> inProcess = decode(path, false, &inStatus);
	std::unique_ptr<BBitmap> sandboxed = decode(path, true, &outStatus);
	std::filesystem::remove(path);
	ASSERT_EQ(inStatus, B_OK);
	ASSERT_EQ(outStatus, B_OK);
	ASSERT_EQ(sandboxed->BitsLength(), inProcess->BitsLength());
	EXPECT_EQ(memcmp(sandboxed->Bits(), inProcess->Bits(), inProcess->BitsLength()), 0);
}

TEST(DecoderSandbox, SharedMemoryBitmapCopiesOnWrite)
{
	DecoderLeakProbe probe;
	{
		status_t status;
		std::unique_ptr<BBitmap> picture = decode(sample_files().front(), true, &status);
		ASSERT_EQ(status, B_OK);
		EXPECT_TRUE(DecoderLeakProbe::InDecoderMemory(picture->Bits()));
		std::vector<uint8> before(static_cast<const uint8*>(picture->Bits()),
			static_cast<const uint8*>(picture->Bits()) + picture->BitsLength());

		BBitmap copy(picture.get());
		ASSERT_TRUE(copy.IsShared());
		EXPECT_EQ(copy.Bits(), picture->Bits());
		memset(copy.WritableBits(), 0x5a, copy.BitsLength());
		EXPECT_FALSE(picture->IsShared());
		EXPECT_EQ(memcmp(picture->Bits(), before.data(), before.size()), 0);

		// Alone again (its decoder reaped), the mapped bitmap is written in
		// place: no one else writes that memory any more.
		DecoderPool::Default().Settle();
		void* bits = picture->Bits();
		EXPECT_EQ(picture->WritableBits(), bits);
		static_cast<uint8*>(picture->WritableBits())[0] ^= 0xff;

		BBitmap other(picture->Bounds(), picture->ColorSpace());
		ASSERT_TRUE(other.ShareFrom(*picture));
		EXPECT_EQ(other.Bits(), picture->Bits());
	}
	probe.ExpectNothingLeft();
}

TEST(DecoderSandbox, DecoderIsLockedDown)
{
	using namespace DecoderProtocol;
	uint32 lockdown = DecoderPool::Default().Lockdown();
	EXPECT_NE(lockdown & kSeccomp, 0u);
	if (!kSanitizedBuild) {
		EXPECT_NE(lockdown & kMemoryLimit, 0u);
	}
}

TEST(DecoderSandbox, RefusalsAreTheSameAsInProcess)
{
	DecoderLeakProbe probe;
	const char* cases[] = {"/nonexistent/picture.png", "/dev/null", LUMO_SOURCE_DIR "/samples",
		LUMO_SOURCE_DIR "/CMakeLists.txt"};
	for (const char* path : cases) {
		SCOPED_TRACE(path);
		status_t inStatus, outStatus;
		EXPECT_EQ(decode(path, false, &inStatus), nullptr);
		EXPECT_EQ(decode(path, true, &outStatus), nullptr);
		EXPECT_EQ(outStatus, inStatus);
	}
	probe.ExpectNothingLeft();
}

TEST(DecoderSandbox, WatchdogRunsOnTheMachinesClock)
{
	// Tests drive the kits' clock by hand, up to its very end; a decode
	// meanwhile has its real ten seconds (the sanitized build saw the
	// deadline overflow here).
	manual_clock_enable(INT64_MAX - 1);
	status_t status;
	std::unique_ptr<BBitmap> picture = decode(sample_files().front(), true, &status);
	manual_clock_disable();
	EXPECT_EQ(status, B_OK);
}

// The first decoder of a launch has the common formats' modules only: a
// picture of another kind goes on to the decoder started beside it, and
// comes out as in process.
TEST(DecoderSandbox, FirstDecoderHandsOtherKindsOn)
{
	DecoderPool& pool = DecoderPool::Default();
	for (const char* name : {"05-grid.tif", "01-dusk.jpg"}) {
		SCOPED_TRACE(name);
		// A program set afresh starts as at launch.
		pool.SetDecoderPath(DecoderPool::DecoderPath());
		std::string path = std::string(LUMO_SOURCE_DIR "/samples/") + name;
		expect_decoded_as_in_process(path);
	}
	// Both the common decoder and the one started beside it were used or
	// are warm; the pool is back to its two.
	EXPECT_EQ(pool.Settle(), 2);
}

// Without decoding ahead one decoder waits for the next file, of the kind
// the last one needed: a common one after a JPEG, one with every module
// after a TIFF (a common one handed it on) and a common one again after a
// JPEG that the decoder with every module took. Every file comes out as
// in process, the TIFF too when the decoder waiting for it is a common
// one.
TEST(DecoderSandbox, WithoutDecodingAheadOneDecoderOfTheLastKindWaits)
{
	DecoderPool& pool = DecoderPool::Default();
	pool.SetDecodingAhead(false);
	pool.SetDecoderPath(DecoderPool::DecoderPath());
	const struct {
		const char* name;
		int32 common; // of the one decoder ready after it
	} cases[] = {
		{"01-dusk.jpg", 1},
		{"05-grid.tif", 0},
		{"01-dusk.jpg", 1},
		{"05-grid.tif", 0},
		{"05-grid.tif", 0},
		{"02-tiles.png", 1},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::string path = std::string(LUMO_SOURCE_DIR "/samples/") + c.name;
		expect_decoded_as_in_process(path);
		int32 common = -1;
		EXPECT_EQ(pool.Settle(&common), 1);
		EXPECT_EQ(common, c.common);
	}
	pool.SetDecodingAhead(true);
}

TEST(DecoderSandbox, TextIsDrawnWithTheSystemsFonts)
{
	// Text in an SVG takes its glyphs from the installed fonts, which the
	// decoder opens inside its font root: drawn as in process, not as the
	// boxes of missing glyphs.
	TempDir folder;
	const std::string path = folder.WriteFile("text.svg",
		"<svg xmlns='http://www.w3.org/2000/svg' width='200' height='60'>"
		"<rect width='200' height='60' fill='white'/>"
		"<text x='10' y='45' font-family='sans-serif' font-size='40'>Lumo</text></svg>");
	status_t inStatus, outStatus;
	std::unique_ptr<BBitmap> inProcess = decode(path, false, &inStatus);
	std::unique_ptr<BBitmap> sandboxed = decode(path, true, &outStatus);
	ASSERT_EQ(inStatus, B_OK);
	ASSERT_EQ(outStatus, B_OK);
	auto ink = [](const BBitmap& bitmap) {
		int32 dark = 0;
		const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
		for (int32 i = 0; i + 3 < bitmap.BitsLength(); i += 4)
			dark += bits[i + 1] < 128;
		return dark;
	};
	if (ink(*inProcess) == 0)
		GTEST_SKIP() << "no font draws the text, even in process";
	using namespace DecoderProtocol;
	if ((DecoderPool::Default().Lockdown() & (kUserNamespace | kMountNamespace))
		!= (kUserNamespace | kMountNamespace))
		GTEST_SKIP() << "no user and mount namespaces here: the decoder has no font root";
	ASSERT_EQ(sandboxed->BitsLength(), inProcess->BitsLength());
	EXPECT_EQ(ink(*sandboxed), ink(*inProcess));
	EXPECT_EQ(memcmp(sandboxed->Bits(), inProcess->Bits(), inProcess->BitsLength()), 0);
}

// A still picture decoded ahead is known to be still: the step to it asks
// no decoder whether it animates. Here no decoder can start after the
// decode, so asking would fail.
TEST(DecoderSandbox, StillPictureDecodedAheadNeedsNoDecoderToOpenFrames)
{
	DecoderPool& pool = DecoderPool::Default();
	TempDir dir;
	// A copy of its own: a decode of the sample elsewhere has noted that one.
	std::string path = dir.PathOf("still.jpg");
	std::filesystem::copy_file(LUMO_SOURCE_DIR "/samples/01-dusk.jpg", path);
	BBitmap* bitmap = nullptr;
	uint64 needed = 0;
	ASSERT_EQ(FileDecoder::DecodeFileWithin(path.c_str(), uint64(1) << 30, &bitmap, &needed), B_OK);
	delete bitmap;
	pool.SetDecoderPath("/nonexistent/lumo-decoder");
	FrameSource* frames = nullptr;
	status_t status = FileDecoder::OpenFrames(path.c_str(), &frames);
	pool.SetDecoderPath(DecoderPool::DecoderPath());
	EXPECT_EQ(status, B_NO_TRANSLATOR);
	EXPECT_EQ(frames, nullptr);
	delete frames;
}
