#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <File.h>
#include <Entry.h>
#include <Message.h>
#include <TranslationUtils.h>
#include <TranslatorRoster.h>

#include "BTSImagingView.h"
#include "ExtrasTestSupport.h"
#include "SaveRoster.h"

namespace {

const uint32 kSaveRequest = 'sfpl';

std::string contents_of(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

mode_t mode_of(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

BMessage save_request(translator_id id, const std::string& directory, const char* name)
{
	BMessage message(kSaveRequest);
	message.AddData("translator_id", B_RAW_TYPE, &id, sizeof(id), true, 1);
	entry_ref ref;
	EXPECT_EQ(get_ref_for_path(directory.c_str(), &ref), B_OK);
	message.AddRef("directory", &ref);
	if (name != nullptr)
		message.AddString("name", name);
	return message;
}

class SaveImageTest : public HeadlessAppTest {
protected:
	void SetUp() override
	{
		HeadlessAppTest::SetUp();
		fView = new BTSImagingView(BRect(0, 0, 99, 99));
		// An 8 x 6 picture with a pixel of its own at every place, so a
		// lossless round trip shows any shuffled or dropped pixel.
		BBitmap* bitmap = new BBitmap(BRect(0, 0, 7, 5), B_RGB32);
		uint8* bits = static_cast<uint8*>(bitmap->WritableBits());
		for (int32 y = 0; y < 6; y++) {
			for (int32 x = 0; x < 8; x++) {
				uint8* p = bits + y * bitmap->BytesPerRow() + x * 4;
				p[0] = uint8(x * 30);
				p[1] = uint8(y * 40);
				p[2] = uint8(200 - x * 10 - y * 5);
				p[3] = 255;
			}
		}
		delete fView->fBitmap;
		fView->fBitmap = bitmap;
	}

	void TearDown() override
	{
		set_save_roster(nullptr);
		delete fView;
		HeadlessAppTest::TearDown();
	}

	// Saves as the main window would, answering the alerts; their texts.
	std::vector<std::string> Save(BMessage message)
	{
		return RunAnsweringAlerts([&] { fView->SaveImage(&message); });
	}

	// A roster holding one fake translator, used for saving.
	FakeTranslator* InstallFake(FakeTranslator* fake, translator_id* id)
	{
		fRoster = std::make_unique<BTranslatorRoster>();
		EXPECT_EQ(fRoster->AddTranslator(fake, id), B_OK);
		set_save_roster(fRoster.get());
		return fake;
	}

	BTSImagingView* fView = nullptr;
	std::unique_ptr<BTranslatorRoster> fRoster;
	TempDir fDir;
};

}  // namespace

// Each built-in writer produces its own format, which decodes back to the
// picture (exactly, for the lossless ones), and the view keeps its bitmap.
TEST_F(SaveImageTest, WritesThroughTheRealTranslators)
{
	struct Case {
		translator_id id;
		const char* name;
		std::string magic;
		bool lossless;
	} cases[] = {
		{1, "out.jpg", "\xff\xd8\xff", false},
		{2, "out.png", "\x89PNG", true},
		{4, "out.bmp", "BM", true},
		{5, "out.tga", "", true},
	};
	for (const Case& c : cases) {
		BBitmap* before = fView->fBitmap;
		EXPECT_TRUE(Save(save_request(c.id, fDir.Path(), c.name)).empty()) << c.name;
		EXPECT_EQ(fView->fBitmap, before) << c.name;
		std::string path = fDir.PathOf(c.name);
		EXPECT_EQ(contents_of(path).substr(0, c.magic.size()), c.magic) << c.name;

		BBitmap* back = BTranslationUtils::GetBitmap(path.c_str());
		ASSERT_NE(back, nullptr) << c.name;
		EXPECT_EQ(back->Bounds(), before->Bounds()) << c.name;
		if (c.lossless && back->ColorSpace() == B_RGB32) {
			const uint8* a = static_cast<const uint8*>(before->Bits());
			const uint8* b = static_cast<const uint8*>(back->Bits());
			for (int32 y = 0; y < 6; y++) {
				for (int32 x = 0; x < 8; x++) {
					const uint8* pa = a + y * before->BytesPerRow() + x * 4;
					const uint8* pb = b + y * back->BytesPerRow() + x * 4;
					ASSERT_EQ(memcmp(pa, pb, 3), 0) << c.name << " at " << x << "," << y;
				}
			}
		}
		delete back;
	}
	EXPECT_EQ(list_directory(fDir.Path()),
		(std::vector<std::string>{"out.bmp", "out.jpg", "out.png", "out.tga"}));
}

// An existing file is replaced whole, keeps its permission bits, and no
// temporary file stays behind.
TEST_F(SaveImageTest, ReplacesAnExistingFileKeepingItsMode)
{
	std::string path = fDir.WriteFile("picture.png", "the old contents");
	ASSERT_EQ(chmod(path.c_str(), 0604), 0);
	// Where the test may give the file away (as root), its owner stays too.
	bool giveAway = geteuid() == 0 && chown(path.c_str(), 65534, 65534) == 0;
	EXPECT_TRUE(Save(save_request(2, fDir.Path(), "picture.png")).empty());
	EXPECT_EQ(contents_of(path).substr(0, 4), "\x89PNG");
	EXPECT_EQ(mode_of(path), mode_t(0604));
	struct stat st;
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	if (giveAway) {
		EXPECT_EQ(st.st_uid, uid_t(65534));
		EXPECT_EQ(st.st_gid, gid_t(65534));
	}
	EXPECT_EQ(list_directory(fDir.Path()), std::vector<std::string>{"picture.png"});
}

// A translator that fails half-way leaves the old file as it was and
// nothing new: no target, no temporary file.
TEST_F(SaveImageTest, FailedTranslationLeavesTheOldFileWhole)
{
	translator_id id;
	FakeTranslator* fake = InstallFake(
		new FakeTranslator({make_format('FAKE', B_TRANSLATOR_BITMAP, "Fake image")}, B_ERROR,
			"half a picture"),
		&id);
	std::string old = fDir.WriteFile("kept.fake", "the old contents");
	BBitmap* before = fView->fBitmap;

	EXPECT_EQ(Save(save_request(id, fDir.Path(), "kept.fake")),
		std::vector<std::string>{"Could not save the image."});
	EXPECT_EQ(contents_of(old), "the old contents");
	EXPECT_EQ(Save(save_request(id, fDir.Path(), "new.fake")),
		std::vector<std::string>{"Could not save the image."});
	EXPECT_EQ(list_directory(fDir.Path()), std::vector<std::string>{"kept.fake"});
	EXPECT_EQ(fake->fWantedTypes, (std::vector<uint32>{'FAKE', 'FAKE'}));
	EXPECT_EQ(fView->fBitmap, before);
}

// The first output format is the one asked for, whatever it is.
TEST_F(SaveImageTest, AsksForTheFirstOutputFormat)
{
	struct Case {
		std::vector<translation_format> outputs;
		uint32 wanted;
	} cases[] = {
		{{make_format(B_TRANSLATOR_BITMAP, B_TRANSLATOR_BITMAP, "Bitmap"),
			 make_format('FAKE', B_TRANSLATOR_BITMAP, "Fake")},
			B_TRANSLATOR_BITMAP},
		{{make_format('FAKE', B_TRANSLATOR_BITMAP, "Fake"),
			 make_format(B_TRANSLATOR_BITMAP, B_TRANSLATOR_BITMAP, "Bitmap")},
			'FAKE'},
	};
	for (const Case& c : cases) {
		translator_id id;
		FakeTranslator* fake = InstallFake(new FakeTranslator(c.outputs), &id);
		EXPECT_TRUE(Save(save_request(id, fDir.Path(), "out")).empty());
		EXPECT_EQ(fake->fWantedTypes, std::vector<uint32>{c.wanted});
		EXPECT_EQ(contents_of(fDir.PathOf("out")), "FAKE");
	}
}

TEST_F(SaveImageTest, ReportsWhatCannotBeSaved)
{
	// No translator behind id 0 (an empty format menu): nothing is made.
	EXPECT_EQ(Save(save_request(0, fDir.Path(), "none.png")),
		std::vector<std::string>{"Could not save the image."});
	EXPECT_TRUE(list_directory(fDir.Path()).empty());
}

// What cannot be written to says why beneath the usual sentence, and leaves
// whatever was there as it was, with nothing beside it.
TEST_F(SaveImageTest, SaysWhyAFileCannotBeMade)
{
	fDir.MakeDirectory("folder");
	ASSERT_EQ(mkfifo(fDir.PathOf("fifo.png").c_str(), 0644), 0);
	ASSERT_EQ(symlink("loop-b", fDir.PathOf("loop-a").c_str()), 0);
	ASSERT_EQ(symlink("loop-a", fDir.PathOf("loop-b").c_str()), 0);
	std::string gone = fDir.MakeDirectory("gone");
	BMessage intoGone = save_request(2, gone, "x.png");
	ASSERT_EQ(rmdir(gone.c_str()), 0);
	const std::vector<std::string> before = list_directory(fDir.Path());

	struct Case {
		BMessage request;
		const char* reason;
	} cases[] = {
		{save_request(2, fDir.Path(), std::string(304, 'n').c_str()),
			"File or directory name too long."},
		{save_request(2, fDir.Path(), "folder"), "Is a directory."},
		{save_request(2, fDir.Path(), "fifo.png"), "Not a regular file."},
		{save_request(2, fDir.Path(), "loop-a"), "Too many symbolic links."},
		{intoGone, "No such file or directory."},
	};
	for (Case& c : cases) {
		EXPECT_EQ(Save(c.request),
			std::vector<std::string>{std::string("Could not create file.\n\n") + c.reason});
		EXPECT_EQ(list_directory(fDir.Path()), before) << c.reason;
	}
	EXPECT_TRUE(list_directory(fDir.PathOf("folder")).empty());
}

// A link is saved through: the file it names is written (made, for a
// dangling link) and the link stays.
TEST_F(SaveImageTest, SavesThroughLinks)
{
	fDir.WriteFile("real.png", "the old contents");
	ASSERT_EQ(symlink("real.png", fDir.PathOf("link.png").c_str()), 0);
	ASSERT_EQ(symlink("made.png", fDir.PathOf("dangling.png").c_str()), 0);
	EXPECT_TRUE(Save(save_request(2, fDir.Path(), "link.png")).empty());
	EXPECT_TRUE(Save(save_request(2, fDir.Path(), "dangling.png")).empty());
	EXPECT_EQ(contents_of(fDir.PathOf("real.png")).substr(0, 4), "\x89PNG");
	EXPECT_EQ(contents_of(fDir.PathOf("made.png")).substr(0, 4), "\x89PNG");
	EXPECT_TRUE(std::filesystem::is_symlink(fDir.PathOf("link.png")));
	EXPECT_TRUE(std::filesystem::is_symlink(fDir.PathOf("dangling.png")));
	EXPECT_EQ(list_directory(fDir.Path()),
		(std::vector<std::string>{"dangling.png", "link.png", "made.png", "real.png"}));
}

// A small file system of its own, as only root may mount one.
class SmallFileSystem {
public:
	explicit SmallFileSystem(const std::string& at) : fPath(at)
	{
		std::filesystem::create_directory(fPath);
		fMounted = geteuid() == 0
			&& mount("tmpfs", fPath.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
	}
	~SmallFileSystem()
	{
		if (fMounted)
			umount2(fPath.c_str(), MNT_DETACH);
	}
	bool Mounted() const { return fMounted; }
	bool MakeReadOnly()
	{
		return mount(nullptr, fPath.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
	}

private:
	std::string fPath;
	bool fMounted = false;
};

// A file system too small for the new picture, and one that turned
// read-only: the old file stays byte for byte, nothing else is left, and
// the alert says why.
TEST_F(SaveImageTest, FullOrReadOnlyFileSystemKeepsTheOldFile)
{
	SmallFileSystem small(fDir.PathOf("small"));
	if (!small.Mounted())
		GTEST_SKIP() << "needs root to mount a small tmpfs";
	const std::string old(20000, 'o');
	std::string kept = fDir.WriteFile("small/kept.bmp", old);
	// About 160 KB as BMP, more than the 64 KB there is.
	BBitmap* big = new BBitmap(BRect(0, 0, 199, 199), B_RGB32);
	memset(big->WritableBits(), 0x5a, big->BitsLength());
	delete fView->fBitmap;
	fView->fBitmap = big;

	EXPECT_EQ(Save(save_request(4, fDir.PathOf("small"), "kept.bmp")),
		std::vector<std::string>{"Could not save the image.\n\nNo space left on device."});
	EXPECT_EQ(contents_of(kept), old);
	EXPECT_EQ(Save(save_request(4, fDir.PathOf("small"), "new.bmp")),
		std::vector<std::string>{"Could not save the image.\n\nNo space left on device."});
	EXPECT_EQ(list_directory(fDir.PathOf("small")), std::vector<std::string>{"kept.bmp"});
	EXPECT_EQ(fView->fBitmap, big);

	ASSERT_TRUE(small.MakeReadOnly());
	EXPECT_EQ(Save(save_request(2, fDir.PathOf("small"), "kept.bmp")),
		std::vector<std::string>{"Could not create file.\n\nRead-only file system."});
	EXPECT_EQ(contents_of(kept), old);
	EXPECT_EQ(list_directory(fDir.PathOf("small")), std::vector<std::string>{"kept.bmp"});
}

// Requests that lack a field, or whose name would leave the chosen
// directory, write nothing and say nothing.
TEST_F(SaveImageTest, IgnoresIncompleteOrStrayRequests)
{
	std::string inner = fDir.MakeDirectory("inner");
	std::filesystem::create_directory(inner + "/sub");
	struct Case {
		const char* what;
		std::function<void(BMessage&)> change;
	} cases[] = {
		{"no translator_id", [](BMessage& m) { m.RemoveName("translator_id"); }},
		{"a short translator_id",
			[](BMessage& m) {
				m.RemoveName("translator_id");
				uint16 id = 2;
				m.AddData("translator_id", B_RAW_TYPE, &id, sizeof(id));
			}},
		{"no directory", [](BMessage& m) { m.RemoveName("directory"); }},
		{"no name", [](BMessage& m) { m.RemoveName("name"); }},
		{"an empty name", [](BMessage& m) { m.ReplaceString("name", ""); }},
		{"the name .", [](BMessage& m) { m.ReplaceString("name", "."); }},
		{"the name ..", [](BMessage& m) { m.ReplaceString("name", ".."); }},
		{"a name with a slash", [](BMessage& m) { m.ReplaceString("name", "sub/x.png"); }},
		{"a name that climbs", [](BMessage& m) { m.ReplaceString("name", "../x.png"); }},
	};
	for (const Case& c : cases) {
		BMessage request = save_request(2, inner, "x.png");
		c.change(request);
		EXPECT_TRUE(Save(request).empty()) << c.what;
		EXPECT_EQ(list_directory(fDir.Path()), std::vector<std::string>{"inner"}) << c.what;
		EXPECT_EQ(list_directory(inner), std::vector<std::string>{"sub"}) << c.what;
		EXPECT_TRUE(list_directory(inner + "/sub").empty()) << c.what;
	}
}

// A picture with transparency, loaded as the viewer loads it, keeps its
// alpha in every format that can hold it; JPEG, which cannot, gets the
// picture as it is shown, over black. Opaque, half-transparent and
// transparent thirds; the transparent one hides green that must not show.
TEST_F(SaveImageTest, KeepsTheDecodedPicturesAlpha)
{
	std::string source = fDir.PathOf("alpha.png");
	{
		BBitmap* picture = new BBitmap(BRect(0, 0, 11, 3), B_RGBA32);
		for (int32 y = 0; y < 4; y++) {
			for (int32 x = 0; x < 12; x++) {
				uint8* p = static_cast<uint8*>(picture->WritableBits())
					+ y * picture->BytesPerRow() + x * 4;
				const uint8 pixel[3][4] = {{0, 0, 255, 255}, {0, 0, 255, 128}, {0, 255, 0, 0}};
				memcpy(p, pixel[x / 4], 4);
			}
		}
		BBitmapStream stream(picture);
		BFile file(source.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
		ASSERT_EQ(BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &file,
					  B_PNG_FORMAT),
			B_OK);
	}
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(source.c_str(), &ref), B_OK);
	ASSERT_TRUE(fView->NewImage(&ref));
	BBitmap* drawn = fView->fBitmap;
	ASSERT_EQ(drawn->ColorSpace(), B_RGB32);

	struct Case {
		translator_id id;
		const char* name;
		int tolerance;  // for the lossy ones
		bool alpha;
	} cases[] = {
		{2, "out.png", 0, true},
		{4, "out.bmp", 0, true},
		{5, "out.tga", 0, true},
		{6, "out.tif", 0, true},
		{7, "out.webp", 12, true},
		{8, "out.heic", 24, true},
		{9, "out.jxl", 12, true},
		{1, "out.jpg", 24, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_TRUE(Save(save_request(c.id, fDir.Path(), c.name)).empty());
		EXPECT_EQ(fView->fBitmap, drawn);
		BBitmap* back = BTranslationUtils::GetBitmap(fDir.PathOf(c.name).c_str());
		ASSERT_NE(back, nullptr);
		ASSERT_EQ(back->Bounds(), drawn->Bounds());
		EXPECT_EQ(back->ColorSpace() == B_RGBA32, c.alpha) << back->ColorSpace();
		auto near = [&](int32 x, std::vector<int> bgra) {
			const uint8* p
				= static_cast<const uint8*>(back->Bits()) + 1 * back->BytesPerRow() + x * 4;
			int channels = c.alpha ? 4 : 3;
			for (int i = 0; i < channels; i++) {
				if (bgra[i] >= 0 && std::abs(p[i] - bgra[i]) > c.tolerance)
					return testing::AssertionFailure() << "pixel " << x << " channel " << i
													   << " is " << int(p[i]) << ", not "
													   << bgra[i];
			}
			return testing::AssertionSuccess();
		};
		EXPECT_TRUE(near(1, {0, 0, 255, 255}));
		if (c.alpha) {
			EXPECT_TRUE(near(5, {0, 0, 255, 128}));
			// The colour under full transparency is anyone's.
			EXPECT_TRUE(near(9, {-1, -1, -1, 0}));
		} else {
			EXPECT_TRUE(near(5, {0, 0, 128}));
			EXPECT_TRUE(near(9, {0, 0, 0}));
		}
		delete back;
	}

	// The picture stays the one saved after a load that failed.
	std::string broken = fDir.WriteFile("broken.png", "not a picture");
	ASSERT_EQ(get_ref_for_path(broken.c_str(), &ref), B_OK);
	EXPECT_FALSE(fView->NewImage(&ref));
	EXPECT_TRUE(Save(save_request(2, fDir.Path(), "again.png")).empty());
	BBitmap* again = BTranslationUtils::GetBitmap(fDir.PathOf("again.png").c_str());
	ASSERT_NE(again, nullptr);
	EXPECT_EQ(again->ColorSpace(), B_RGBA32);
	delete again;
}
