// BSafeFile: the old file stays whole until the new one is complete, links
// lead to their file, special files are never opened, and nothing of ours
// is left in the folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <SafeFile.h>

#include "TempDir.h"

namespace {

std::string contents_of(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

std::vector<std::string> entries_of(const std::string& folder)
{
	std::vector<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator(folder))
		names.push_back(entry.path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}

mode_t mode_of(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

status_t write_whole(BSafeFile& file, const std::string& text)
{
	ssize_t n = file.Write(text.data(), text.size());
	return n < 0 ? status_t(n) : B_OK;
}

// Both ways of making the new file: unnamed where the file system allows
// it, and named (what a file system without O_TMPFILE gets).
class SafeFileTest : public testing::TestWithParam<bool> {
protected:
	void SetUp() override { BSafeFile::SetUnnamedFilesAllowed(GetParam()); }
	void TearDown() override { BSafeFile::SetUnnamedFilesAllowed(true); }

	TempDir fDir;
};

} // namespace

TEST_P(SafeFileTest, ReplacesOnlyOnCommitKeepingTheMode)
{
	std::string path = fDir.WriteFile("picture.png", "the old contents");
	ASSERT_EQ(chmod(path.c_str(), 0640), 0);

	{
		// Dropped uncommitted: the old file as it was, nothing beside it.
		BSafeFile file(path.c_str());
		ASSERT_EQ(file.InitCheck(), B_OK);
		ASSERT_EQ(write_whole(file, "half a new pict"), B_OK);
		EXPECT_EQ(contents_of(path), "the old contents");
	}
	EXPECT_EQ(contents_of(path), "the old contents");
	EXPECT_EQ(entries_of(fDir.Path()), std::vector<std::string>{"picture.png"});

	BSafeFile file(path.c_str());
	ASSERT_EQ(write_whole(file, "new"), B_OK);
	EXPECT_EQ(file.Commit(), B_OK);
	EXPECT_EQ(contents_of(path), "new");
	EXPECT_EQ(mode_of(path), mode_t(0640));
	EXPECT_EQ(entries_of(fDir.Path()), std::vector<std::string>{"picture.png"});

	// A new file takes the umask's bits, not the private ones it was
	// written under.
	mode_t mask = umask(027);
	BSafeFile fresh(fDir.PathOf("fresh").c_str());
	ASSERT_EQ(write_whole(fresh, "x"), B_OK);
	EXPECT_EQ(fresh.Commit(), B_OK);
	umask(mask);
	EXPECT_EQ(mode_of(fDir.PathOf("fresh")), mode_t(0640));
}

// Links lead to the file they name; the link itself stays a link.
TEST_P(SafeFileTest, FollowsLinks)
{
	std::string real = fDir.WriteFile("real.png", "old");
	ASSERT_EQ(symlink("real.png", fDir.PathOf("link.png").c_str()), 0);
	ASSERT_EQ(symlink("link.png", fDir.PathOf("chain.png").c_str()), 0);
	ASSERT_EQ(symlink("missing.png", fDir.PathOf("dangling.png").c_str()), 0);

	struct Case {
		const char* name;
		const char* target;
	} cases[] = {
	    {"link.png", "real.png"},
	    {"chain.png", "real.png"},
	    {"dangling.png", "missing.png"},
	};
	for (const Case& c : cases) {
		BSafeFile file(fDir.PathOf(c.name).c_str());
		ASSERT_EQ(file.InitCheck(), B_OK) << c.name;
		EXPECT_EQ(std::string(file.Target()), fDir.PathOf(c.target)) << c.name;
		ASSERT_EQ(write_whole(file, std::string("via ") + c.name), B_OK);
		EXPECT_EQ(file.Commit(), B_OK) << c.name;
		EXPECT_EQ(contents_of(fDir.PathOf(c.target)), std::string("via ") + c.name);
		EXPECT_TRUE(std::filesystem::is_symlink(fDir.PathOf(c.name))) << c.name;
	}
	EXPECT_EQ(entries_of(fDir.Path()),
	          (std::vector<std::string>{"chain.png", "dangling.png", "link.png", "missing.png",
	                                    "real.png"}));
}

// What cannot be written is refused before anything is made, and what was
// there stays.
TEST_P(SafeFileTest, RefusesWhatIsNotAPlainWritableFile)
{
	ASSERT_EQ(symlink("loop-b", fDir.PathOf("loop-a").c_str()), 0);
	ASSERT_EQ(symlink("loop-a", fDir.PathOf("loop-b").c_str()), 0);
	ASSERT_EQ(mkfifo(fDir.PathOf("fifo.png").c_str(), 0644), 0);
	ASSERT_EQ(symlink("/dev/null", fDir.PathOf("null.png").c_str()), 0);
	fDir.MakeDirectory("folder");
	std::string locked = fDir.WriteFile("locked.png", "kept");
	ASSERT_EQ(chmod(locked.c_str(), 0444), 0);

	struct Case {
		std::string path;
		status_t status;
		bool unlessRoot;
	} cases[] = {
	    {fDir.PathOf("loop-a"), B_LINK_LIMIT, false},
	    {fDir.PathOf("fifo.png"), B_BAD_TYPE, false},
	    {fDir.PathOf("null.png"), B_BAD_TYPE, false},
	    {fDir.PathOf("folder"), B_IS_A_DIRECTORY, false},
	    {fDir.PathOf("folder/"), B_IS_A_DIRECTORY, false},
	    {fDir.PathOf(std::string(300, 'n')), B_NAME_TOO_LONG, false},
	    {fDir.PathOf("gone/x.png"), B_ENTRY_NOT_FOUND, false},
	    {fDir.PathOf("locked.png"), B_PERMISSION_DENIED, true},
	};
	for (const Case& c : cases) {
		if (c.unlessRoot && geteuid() == 0)
			continue;
		BSafeFile file(c.path.c_str());
		EXPECT_EQ(file.InitCheck(), c.status) << c.path;
		EXPECT_LT(file.Write("x", 1), 0) << c.path;
		EXPECT_NE(file.Commit(), B_OK) << c.path;
	}
	EXPECT_EQ(contents_of(locked), "kept");
	EXPECT_EQ(entries_of(fDir.Path()), (std::vector<std::string>{"fifo.png", "folder", "locked.png",
	                                                             "loop-a", "loop-b", "null.png"}));
	EXPECT_TRUE(entries_of(fDir.PathOf("folder")).empty());
}

// A temporary file left by a writer that died is removed by the next save
// in its folder; one that a live writer holds, and files not of ours, stay.
TEST(SafeFileCleanup, RemovesOnlyStaleFilesOfItsOwn)
{
	TempDir dir;
	const std::string stale = ".lumo-save-0123456789abcdef.tmp";
	const std::string held = ".lumo-save-fedcba9876543210.tmp";
	const std::string others[] = {".lumo-save-0123.tmp", ".lumo-save-0123456789ABCDEF.tmp",
	                              ".picture.png.0123456789abcdef.tmp", "notes.tmp"};
	dir.WriteFile(stale, "left by a killed save");
	std::string heldPath = dir.WriteFile(held, "being written");
	int holder = open(heldPath.c_str(), O_RDONLY);
	ASSERT_GE(holder, 0);
	ASSERT_EQ(flock(holder, LOCK_EX), 0);
	for (const std::string& name : others)
		dir.WriteFile(name, "not ours");
	EXPECT_TRUE(BSafeFile::IsTemporaryName(stale.c_str()));
	for (const std::string& name : others)
		EXPECT_FALSE(BSafeFile::IsTemporaryName(name.c_str())) << name;

	BSafeFile file(dir.PathOf("picture.png").c_str());
	ASSERT_EQ(file.InitCheck(), B_OK);
	file.Discard();
	close(holder);

	std::vector<std::string> expected(std::begin(others), std::end(others));
	expected.push_back(held);
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(entries_of(dir.Path()), expected);
}

// A writer killed at any point leaves the old file byte for byte; at most
// the one temporary file it was writing stays, and the next save in the
// folder removes it.
TEST_P(SafeFileTest, KilledWriterLeavesTheOldFileAndNothingForLong)
{
	const std::string old = "the old contents";
	std::string path = fDir.WriteFile("picture.bmp", old);
	const std::string chunk(1 << 16, 'n');
	std::mt19937 random(20261225);
	for (int run = 0; run < 12; run++) {
		pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			BSafeFile file(path.c_str());
			for (int i = 0; i < 512 && file.InitCheck() == B_OK; i++)
				file.Write(chunk.data(), chunk.size());
			_exit(file.Commit() == B_OK ? 0 : 1);
		}
		usleep(std::uniform_int_distribution<useconds_t>(0, 40000)(random));
		kill(child, SIGKILL);
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		// Killed after its rename, the new file is whole; before, the old
		// one is. Nothing in between.
		std::string now = contents_of(path);
		bool isOld = now == old;
		bool isNew = now.size() == chunk.size() * 512 && now.find_first_not_of('n') == now.npos;
		EXPECT_TRUE(isOld || isNew) << "run " << run << ": " << now.size() << " bytes";
		if (isNew)
			std::ofstream(path, std::ios::binary | std::ios::trunc) << old;
		std::vector<std::string> left = entries_of(fDir.Path());
		EXPECT_LE(left.size(), size_t(2)) << "run " << run;
		for (const std::string& name : left) {
			if (name == "picture.bmp")
				continue;
			EXPECT_TRUE(BSafeFile::IsTemporaryName(name.c_str())) << name;
			// An unnamed file gets a name only once it is complete.
			if (GetParam()) {
				EXPECT_EQ(std::filesystem::file_size(fDir.PathOf(name)), chunk.size() * 512);
			}
		}

		BSafeFile next(path.c_str());
		ASSERT_EQ(next.InitCheck(), B_OK);
		next.Discard();
		EXPECT_EQ(entries_of(fDir.Path()), std::vector<std::string>{"picture.bmp"});
	}
}

// Saves that run in other processes while this one saves beside them keep
// their files: only a writer that is gone leaves a file to clean up.
TEST_P(SafeFileTest, LiveWritersAreNotCleanedAway)
{
	const std::string chunk(1 << 12, 'w');
	std::vector<pid_t> writers;
	for (int i = 0; i < 3; i++) {
		pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			BSafeFile file(fDir.PathOf("writer" + std::to_string(i)).c_str());
			for (int n = 0; n < 200 && file.InitCheck() == B_OK; n++) {
				file.Write(chunk.data(), chunk.size());
				usleep(200);
			}
			_exit(file.Commit() == B_OK ? 0 : 1);
		}
		writers.push_back(child);
	}
	// Each of these looks for stale files of ours in the folder.
	for (int i = 0; i < 200; i++) {
		BSafeFile cleaner(fDir.PathOf("cleaner").c_str());
		ASSERT_EQ(cleaner.InitCheck(), B_OK);
	}
	for (size_t i = 0; i < writers.size(); i++) {
		int status = 0;
		ASSERT_EQ(waitpid(writers[i], &status, 0), writers[i]);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << i;
		EXPECT_EQ(std::filesystem::file_size(fDir.PathOf("writer" + std::to_string(i))),
			chunk.size() * 200);
	}
}

INSTANTIATE_TEST_SUITE_P(NamedAndUnnamed, SafeFileTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
	                         return info.param ? "Unnamed" : "Named";
                         });
