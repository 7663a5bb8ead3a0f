// Pictures too big for the memory there is are refused like broken files:
// the viewer goes on showing what it showed, and is neither killed by the
// system nor crashed by a bitmap it could not get.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include <FileDecoder.h>
#include <PixelBuffer.h>
#include "TempDir.h"
#include "TranslationTestImages.h"
#include "ViewerHarness.h"

namespace {

const rgb_color kGrey = {120, 120, 120, 255};

// A transparent RGBA PNG of side x side pixels, a few MB however large it
// declares itself: what a decompression bomb looks like.
bool write_bomb(const std::string& path, uint32 side)
{
	FILE* file = fopen(path.c_str(), "wb");
	if (file == nullptr)
		return false;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
	std::vector<png_byte> row(size_t(side) * 4, 0);
	bool written = false;
	if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
		png_init_io(png, file);
		png_set_compression_level(png, 9);
		png_set_compression_strategy(png, Z_RLE);
		png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
		             PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
		png_write_info(png, info);
		for (uint32 y = 0; y < side; y++)
			png_write_row(png, row.data());
		png_write_end(png, nullptr);
		written = true;
	}
	png_destroy_write_struct(&png, &info);
	return fclose(file) == 0 && written;
}

int64 own_address_space()
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line)) {
		long long kilobytes;
		if (sscanf(line.c_str(), "VmSize: %lld kB", &kilobytes) == 1)
			return int64(kilobytes) * 1024;
	}
	return -1;
}

bool sanitized()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
	return true;
#endif
#endif
	return false;
}

const char kChildVariable[] = "LUMO_MEMORY_LIMIT_CHILD";

} // namespace

// Below what the system has available, a bitmap is refused when made (not
// at its first drawing), and the pool gives up what it keeps first.
TEST(MemoryLimitTest, BitmapsBeyondTheMemoryAvailableAreRefused)
{
	PixelBuffer::SetMemoryAvailableForTests(int64(100) << 20);
	BBitmap tooBig(BRect(0, 0, 8191, 4095), B_RGB32);
	BBitmap fits(BRect(0, 0, 4095, 4095), B_RGB32);
	PixelBuffer::SetMemoryAvailableForTests(-1);
	EXPECT_EQ(tooBig.InitCheck(), B_NO_MEMORY);
	EXPECT_EQ(tooBig.Bits(), nullptr);
	ASSERT_EQ(fits.InitCheck(), B_OK);
	EXPECT_NE(fits.Bits(), nullptr);
}

// A picture whose decode would take more than the memory available is
// stepped over like a broken one, and stays on disk.
TEST(MemoryLimitTest, PictureBeyondTheMemoryAvailableIsSkipped)
{
	TempDir dir;
	WriteBMP(dir.PathOf("a.bmp"), 11, 5, kGrey);
	TestImage big;
	big.width = big.height = 4096;
	big.bgra.assign(size_t(big.width) * big.height * 4, 0xff);
	ASSERT_TRUE(write_reference_png(dir.PathOf("b-big.png"), big));
	WriteBMP(dir.PathOf("c.bmp"), 13, 5, kGrey);

	ViewerHarness h({dir.PathOf("a.bmp")});
	PixelBuffer::SetMemoryAvailableForTests(int64(32) << 20);
	h.Command('MNne');
	PixelBuffer::SetMemoryAvailableForTests(-1);
	EXPECT_EQ(h.Current(), "c.bmp");
	EXPECT_EQ(h.ShownWidth(), 13);
	EXPECT_EQ(h.ListNames(), (std::vector<std::string>{"a.bmp", "c.bmp"}));
	EXPECT_TRUE(std::filesystem::exists(dir.PathOf("b-big.png")));

	// With the memory there, the same file shows.
	h.Open({dir.PathOf("b-big.png")});
	EXPECT_EQ(h.ShownWidth(), 4096);
}

// Under an address-space limit that holds the decoded bomb but not its
// 32-bit copy (ulimit -v), the viewer refuses the picture and goes on
// showing the last one. Runs in a child of its own, as the limit would
// bind the whole process.
TEST(MemoryLimitTest, PictureBeyondTheAddressSpaceIsRefused)
{
	const char* bomb = getenv(kChildVariable);
	if (bomb != nullptr) {
		TempDir dir;
		WriteBMP(dir.PathOf("a.bmp"), 11, 5, kGrey);
		ViewerHarness h({dir.PathOf("a.bmp")});
		// Room for the decoded picture (1 GiB) and some, not for its copy.
		int64 limit = own_address_space() + (int64(1536) << 20);
		struct rlimit rl = {rlim_t(limit), rlim_t(limit)};
		ASSERT_EQ(setrlimit(RLIMIT_AS, &rl), 0);
		h.Open({bomb});
		EXPECT_EQ(h.ShownWidth(), 11);
		EXPECT_EQ(h.Current(), "a.bmp");
		return;
	}
	if (sanitized())
		GTEST_SKIP() << "the sanitizers' shadow memory cannot live under an address-space limit";
	TempDir dir;
	std::string path = dir.PathOf("bomb.png");
	ASSERT_TRUE(write_bomb(path, 16384));
	ASSERT_LT(std::filesystem::file_size(path), uintmax_t(4) << 20);

	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		setenv(kChildVariable, path.c_str(), 1);
		execl("/proc/self/exe", "lumo_tests",
		      "--gtest_filter=MemoryLimitTest.PictureBeyondTheAddressSpaceIsRefused", nullptr);
		_exit(127);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
	EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Stepping from one picture with alpha to another: the one on screen is
// held as decoded (for Save As) and as its copy; while the next decodes,
// its copy is let go. Under an address-space limit that holds three such
// pictures and not four, the step succeeds, and a failed step still leaves
// the old picture on screen and saved with its alpha.
TEST(MemoryLimitTest, SteppingBetweenAlphaPicturesHoldsThreeNotFour)
{
	const char* folder = getenv(kChildVariable);
	if (folder != nullptr) {
		FileDecoder::SetSandboxed(false);
		ViewerHarness h({std::string(folder) + "/a.png"});
		ASSERT_EQ(h.ShownWidth(), 8192);
		ASSERT_NE(h.fView->fAlphaSource, nullptr);
		const int64 picture = int64(8192) * 8192 * 4;
		int64 limit = own_address_space() + picture * 7 / 4;
		struct rlimit rl = {rlim_t(limit), rlim_t(limit)};
		ASSERT_EQ(setrlimit(RLIMIT_AS, &rl), 0);
		h.Command('MNne');
		EXPECT_EQ(h.Current(), "b.png");
		EXPECT_EQ(h.ShownWidth(), 8192);
		// A file that does not load: b stays, drawn again, alpha and all.
		h.Open({std::string(folder) + "/c.png"});
		EXPECT_EQ(h.Current(), "b.png");
		EXPECT_EQ(h.ShownWidth(), 8192);
		EXPECT_NE(h.fView->fAlphaSource, nullptr);
		return;
	}
	if (sanitized())
		GTEST_SKIP() << "the sanitizers' shadow memory cannot live under an address-space limit";
	TempDir dir;
	ASSERT_TRUE(write_bomb(dir.PathOf("a.png"), 8192));
	ASSERT_TRUE(write_bomb(dir.PathOf("b.png"), 8192));
	dir.WriteFile("c.png", "not a picture at all");

	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		setenv(kChildVariable, dir.Path().c_str(), 1);
		execl("/proc/self/exe", "lumo_tests",
		      "--gtest_filter=MemoryLimitTest.SteppingBetweenAlphaPicturesHoldsThreeNotFour", nullptr);
		_exit(127);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
	EXPECT_EQ(WEXITSTATUS(status), 0);
}
