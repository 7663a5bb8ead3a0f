#include <gtest/gtest.h>

#include <DecodeCache.h>
#include <FileDecoder.h>
#include <TranslationUtils.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "CacheSizeOption.h"
#include "DecoderPool.h"
#include "PixelBuffer.h"
#include "TempDir.h"
#include "ViewerHarness.h"

namespace {

const rgb_color kRed = {200, 30, 30, 255};
const rgb_color kBlue = {30, 30, 200, 255};
const uint64 kMB = uint64(1) << 20;

// Files the tests write are brand new, and the cache does not keep what
// was written within its racy window; an hour back they are ordinary files.
void Backdate(const std::string& path, time_t seconds = 3600)
{
	timespec times[2];
	clock_gettime(CLOCK_REALTIME, &times[0]);
	times[0].tv_sec -= seconds;
	times[1] = times[0];
	ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The blue channel of the top-left pixel, which tells the colours apart.
int32 BlueOf(const BBitmap* bitmap)
{
	return static_cast<const uint8*>(bitmap->Bits())[0];
}

// The cache is one per process: each test starts it empty with a budget
// and leaves it off, as programs other than the viewer have it.
class DecodeAheadTest : public testing::Test {
protected:
	void SetUp() override
	{
		DecodeCache::Default().Clear();
		DecodeCache::Default().SetBudget(64 * kMB);
	}
	void TearDown() override
	{
		DecodeCache::Default().Clear();
		DecodeCache::Default().SetBudget(0);
		// The pool's own limits again, for whatever runs next in the process.
		PixelBuffer::SetSpareLimit(SIZE_MAX);
	}
	DecodeCache::Statistics Stats() { return DecodeCache::Default().GetStatistics(); }
	void WaitForDecodes() { DecodeCache::Default().WaitUntilIdle(); }
	// Decodes ahead done, and the decoders given what they get after one.
	void Settle()
	{
		WaitForDecodes();
		if (FileDecoder::IsSandboxed())
			DecoderPool::Default().Settle();
	}

	// `count' images of width x height named 00.bmp, 01.bmp, ..., each
	// told apart by its width (width + index).
	std::vector<std::string> WriteImages(TempDir& dir, int32 count, int32 width, int32 height)
	{
		std::vector<std::string> paths;
		for (int32 i = 0; i < count; i++) {
			char name[16];
			snprintf(name, sizeof(name), "%02d.bmp", int(i));
			paths.push_back(dir.PathOf(name));
			WriteBMP(paths.back(), width + i, height, kRed);
			Backdate(paths.back());
		}
		return paths;
	}
};

} // namespace

// A kept picture is handed out sharing its pixels; once the file changes
// (in place with its size and time put back, so only the change time
// tells; replaced by a rename; deleted), the new content or the failure is
// what comes back.
TEST_F(DecodeAheadTest, HitSharesPixelsAndChangedFilesAreDecodedAfresh)
{
	TempDir dir;
	struct Case {
		const char* what;
		void (*change)(const std::string& path, const TempDir& dir);
		bool loads;
	} cases[] = {
	    {"rewritten in place",
	     [](const std::string& path, const TempDir&) {
		     struct stat before;
		     ASSERT_EQ(stat(path.c_str(), &before), 0);
		     WriteBMP(path, 40, 30, kBlue);
		     timespec times[2] = {before.st_atim, before.st_mtim};
		     ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
	     },
	     true},
	    {"replaced by a rename",
	     [](const std::string& path, const TempDir& dir) {
		     std::string fresh = dir.PathOf("fresh.bmp");
		     WriteBMP(fresh, 40, 30, kBlue);
		     Backdate(fresh);
		     ASSERT_EQ(rename(fresh.c_str(), path.c_str()), 0);
	     },
	     true},
	    {"deleted", [](const std::string& path, const TempDir&) { unlink(path.c_str()); }, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::string path = dir.PathOf("picture.bmp");
		WriteBMP(path, 40, 30, kRed);
		Backdate(path);

		std::unique_ptr<BBitmap> first(BTranslationUtils::GetBitmap(path.c_str()));
		std::unique_ptr<BBitmap> second(BTranslationUtils::GetBitmap(path.c_str()));
		ASSERT_NE(first, nullptr);
		ASSERT_NE(second, nullptr);
		EXPECT_EQ(second->Bits(), first->Bits());
		EXPECT_TRUE(second->IsShared());
		EXPECT_EQ(BlueOf(second.get()), kRed.blue);

		int32 decodes = Stats().directDecodes;
		c.change(path, dir);
		std::unique_ptr<BBitmap> after(BTranslationUtils::GetBitmap(path.c_str()));
		EXPECT_EQ(Stats().directDecodes, decodes + 1);
		if (c.loads) {
			ASSERT_NE(after, nullptr);
			EXPECT_NE(after->Bits(), first->Bits());
			EXPECT_EQ(BlueOf(after.get()), kBlue.blue);
		} else {
			EXPECT_EQ(after, nullptr);
			EXPECT_EQ(BTranslationUtils::LastStatus(), B_ENTRY_NOT_FOUND);
		}
		// Writing to a handed-out copy never reaches the kept pixels.
		if (after != nullptr) {
			static_cast<uint8*>(after->WritableBits())[0] = 7;
			std::unique_ptr<BBitmap> again(BTranslationUtils::GetBitmap(path.c_str()));
			ASSERT_NE(again, nullptr);
			EXPECT_EQ(BlueOf(again.get()), kBlue.blue);
		}
		DecodeCache::Default().Clear();
	}
}

// A file hinted and asked for at once is decoded once, by whichever side
// came first: the background thread (the caller waits for it, or finds it
// kept) or the caller (the background thread then leaves it alone).
TEST_F(DecodeAheadTest, HintedFileIsDecodedOnce)
{
	TempDir dir;
	std::vector<std::string> paths = WriteImages(dir, 1, 1500, 1000);
	for (int round = 0; round < 5; round++) {
		DecodeCache::Default().Clear();
		DecodeCache::Default().Hint(paths);
		std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(paths[0].c_str()));
		ASSERT_NE(bitmap, nullptr);
		WaitForDecodes();
		DecodeCache::Statistics stats = Stats();
		EXPECT_EQ(stats.aheadDecodes + stats.directDecodes, 1);
		EXPECT_EQ(stats.pictures, 1);
	}
}

// Stepping through more pictures than fit: what is kept beside the
// picture on screen never exceeds the budget by the cache's own count,
// and the next picture still comes from the background thread.
TEST_F(DecodeAheadTest, BudgetIsKept)
{
	TempDir dir;
	// 4 MB each decoded; the budget holds two beside the one shown.
	std::vector<std::string> paths = WriteImages(dir, 8, 1000, 1000);
	const uint64 budget = 9 * kMB;
	DecodeCache::Default().SetBudget(budget);

	ViewerHarness h({paths[0]});
	WaitForDecodes();
	for (size_t step = 1; step <= paths.size() + 3; step++) {
		h.Key(" ");
		WaitForDecodes();
		DecodeCache::Statistics stats = Stats();
		EXPECT_LE(stats.heldBytes, budget) << "step " << step;
		EXPECT_EQ(h.Current(), std::filesystem::path(paths[step % paths.size()]).filename());
	}
	DecodeCache::Statistics stats = Stats();
	EXPECT_LE(stats.peakHeldBytes, budget);
	EXPECT_GT(stats.peakHeldBytes, 0u);
	// Only the first picture was decoded by the window.
	EXPECT_EQ(stats.directDecodes, 1);
	EXPECT_GE(stats.hits, int32(paths.size()) + 3);
}

// The budget caps the pixel memory itself, not only what the cache counts:
// by the process's own count of pixel memory (buffers alive, freed ones
// kept for reuse, memory made for the next decoder), stepping never holds
// more than the picture shown plus the budget once a step is done. A
// budget smaller than one picture decodes nothing ahead: beside a small
// picture the big ones are tried, but refused once their size is read and
// before their pixels are made, and not tried again.
TEST_F(DecodeAheadTest, PixelMemoryStaysWithinShownPlusBudget)
{
	const int32 width = 1000, height = 1000;
	const uint64 picture = uint64(width) * height * 4;
	struct Case {
		const char* what;
		uint64 budget;
		int32 firstHeight; // of the picture shown first
		bool decodesAhead;
	} cases[] = {
	    {"budget below one picture", picture / 2, height, false},
	    {"a small picture shown first", picture / 2, 10, false},
	    {"budget for one picture", picture * 3 / 2, height, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		TempDir dir;
		std::vector<std::string> paths = WriteImages(dir, 5, width, height);
		WriteBMP(paths[0], width, c.firstHeight, kRed);
		Backdate(paths[0]);
		DecodeCache::Default().Clear();
		DecodeCache::Default().SetBudget(c.budget);
		Settle();
		PixelBuffer::EmptyPool();
		const size_t before = PixelBuffer::HeldBytes();

		ViewerHarness h({paths[0]});
		for (size_t step = 0; step <= paths.size() + 1; step++) {
			if (step > 0)
				h.Key(" ");
			Settle();
			size_t index = step % paths.size();
			int32 shownWidth = h.ShownWidth();
			ASSERT_EQ(shownWidth, width + int32(index));
			uint64 shown = uint64(shownWidth) * (index == 0 ? c.firstHeight : height) * 4;
			// Memory held before may since have gone.
			EXPECT_LE(PixelBuffer::HeldBytes(), before + shown + c.budget) << "step " << step;
		}
		DecodeCache::Statistics stats = Stats();
		if (c.decodesAhead) {
			EXPECT_GT(stats.aheadDecodes, 0);
			EXPECT_GT(stats.hits, 0);
		} else {
			// No big picture was ever held beside the one on screen.
			EXPECT_LT(stats.peakHeldBytes, picture);
			// Each file is tried once ahead at most, then known too big.
			if (c.firstHeight < height) {
				EXPECT_GT(stats.refused, 0);
			}
			EXPECT_LE(stats.refused, int32(paths.size()));
		}
	}
}

// The files named at launch are decoded ahead, in the order the
// application asks for them, and never more of them at once than fit.
TEST_F(DecodeAheadTest, NamedFilesDecodeWithinTheBudget)
{
	TempDir dir;
	std::vector<std::string> paths = WriteImages(dir, 12, 1000, 1000);
	const uint64 budget = 9 * kMB;
	DecodeCache::Default().SetBudget(budget);
	DecodeCache::Default().HintAtLaunch(std::vector<std::string>(paths.rbegin(), paths.rend()));

	ViewerHarness h(paths);
	EXPECT_EQ(h.Current(), "00.bmp");
	EXPECT_EQ(h.ShownWidth(), 1000);
	WaitForDecodes();
	DecodeCache::Statistics stats = Stats();
	EXPECT_LE(stats.peakHeldBytes, budget);
	// Every named file was decoded, some of them while the window came up.
	EXPECT_GE(stats.aheadDecodes + stats.directDecodes, int32(paths.size()));
	EXPECT_GT(stats.aheadDecodes, 0);
}

// A file that is no picture, met while decoding ahead, is remembered: the
// step passes over it (and the list drops it, as ever) without a decode in
// the window.
TEST_F(DecodeAheadTest, NonImageMetAheadIsSteppedOver)
{
	TempDir dir;
	std::vector<std::string> paths = WriteImages(dir, 1, 30, 20);
	std::string notes = dir.WriteFile("01-notes.txt", "no picture");
	Backdate(notes);
	std::string last = dir.PathOf("02.bmp");
	WriteBMP(last, 33, 20, kRed);
	Backdate(last);

	ViewerHarness h({paths[0]});
	// After 00: 01-notes.txt ahead, 02.bmp behind (wrapping).
	WaitForDecodes();
	DecodeCache::Statistics before = Stats();
	EXPECT_EQ(before.knownFailures, 1);
	EXPECT_EQ(before.directDecodes, 1);

	h.Key(" ");
	EXPECT_EQ(h.Current(), "02.bmp");
	EXPECT_EQ(h.ShownWidth(), 33);
	EXPECT_EQ(h.ListNames(), (std::vector<std::string>{"00.bmp", "02.bmp"}));
	EXPECT_EQ(Stats().directDecodes, before.directDecodes);
}

// Hundreds of keys with no pause: every step is taken, the walk ends on
// the right picture, nothing waits for ever, and (under the sanitizers)
// nothing leaks or races.
TEST_F(DecodeAheadTest, FastSteppingEndsOnTheRightPicture)
{
	TempDir dir;
	std::vector<std::string> paths = WriteImages(dir, 7, 300, 200);
	ViewerHarness h({paths[0]});
	const int forwards = 300, backwards = 123;
	for (int i = 0; i < forwards; i++)
		h.fServer->TypeKey(h.fWindow, " ");
	for (int i = 0; i < backwards; i++)
		h.fServer->TypeKey(h.fWindow, "\x08");
	h.Idle();
	WaitForDecodes();
	size_t expected = (forwards - backwards) % paths.size();
	EXPECT_EQ(h.Current(), std::filesystem::path(paths[expected]).filename());
	EXPECT_EQ(h.ShownWidth(), 300 + int32(expected));
}

// --cache-size=0 turns the cache off: nothing is decoded ahead or kept.
TEST_F(DecodeAheadTest, CacheSizeZeroDecodesNothingAhead)
{
	uint64 bytes = 1;
	bool valid = false;
	ASSERT_TRUE(CacheSizeOption::Parse("--cache-size=0", &bytes, &valid));
	ASSERT_TRUE(valid);
	DecodeCache::Default().SetBudget(bytes);

	TempDir dir;
	std::vector<std::string> paths = WriteImages(dir, 4, 100, 80);
	DecodeCache::Default().HintAtLaunch({paths[0]});
	ViewerHarness h({paths[0]});
	for (int i = 0; i < 5; i++)
		h.Key(" ");
	WaitForDecodes();
	DecodeCache::Statistics stats = Stats();
	EXPECT_EQ(h.Current(), "01.bmp");
	EXPECT_EQ(stats.aheadDecodes, 0);
	EXPECT_EQ(stats.pictures, 0);
	EXPECT_EQ(stats.directDecodes, 6);
}

TEST(CacheSizeOptionTest, Parse)
{
	struct Case {
		const char* argument;
		bool isOption;
		bool valid;
		uint64 bytes;
	} cases[] = {
	    {"--cache-size=0", true, true, 0},
	    {"--cache-size=512", true, true, 512 * kMB},
	    {"--cache-size=", true, false, 0},
	    {"--cache-size=-1", true, false, 0},
	    {"--cache-size=12MB", true, false, 0},
	    {"--cache-size= 5", true, false, 0},
	    {"--cache-size=99999999999999999999", true, false, 0},
	    {"--cache-size=17592186044416", true, false, 0}, // 2^44 MB: 2^64 bytes
	    {"--cache-size", false, false, 0},
	    {"photo.jpg", false, false, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.argument);
		uint64 bytes = 77;
		bool valid = false;
		EXPECT_EQ(CacheSizeOption::Parse(c.argument, &bytes, &valid), c.isOption);
		if (c.isOption) {
			EXPECT_EQ(valid, c.valid);
			EXPECT_EQ(bytes, c.bytes);
		}
	}
}
