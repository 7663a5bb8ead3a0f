/*
 * Exercises file storage against real files in a temporary directory, and the memory-backed
 * streams against plain buffers. Tests that touch the disk make their own TempDir, build entries
 * in it with system calls or MakeFile, and then look at them through directories, refs, entries,
 * paths and files. Tables carry the variants of name ordering, path folding and open modes. Since
 * each directory is fresh and goes away with its object, no test depends on what another left
 * behind.
 */
#include <DataIO.h>
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <NaturalOrder.h>
#include <Path.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A fresh directory under /tmp, removed with everything in it.
class TempDir {
public:
	// mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array;
	// fPath keeps a copy that outlives it.
	TempDir()
	{
		char pattern[] = "/tmp/lumo-storage-XXXXXX";
		fPath = mkdtemp(pattern);
	}
	~TempDir() { std::system(("rm -rf '" + fPath + "'").c_str()); }
	const std::string& Path() const { return fPath; }
	std::string At(const std::string& name) const { return fPath + "/" + name; }
	// Existing contents are replaced. The ASSERT macros return from the function they stand in, so
	// this one must be void, and a failure here ends the helper but not the calling test.
	void MakeFile(const std::string& name, const std::string& contents = "") const
	{
		int fd = open(At(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(write(fd, contents.data(), contents.size()), ssize_t(contents.size()));
		close(fd);
	}

private:
	std::string fPath;
};

// Reads 64 bytes at a time until Read gives 0 at the end or a negative status. A file that cannot
// be read therefore comes back as an empty string, not as a failure.
std::string read_all(const std::string& path)
{
	BFile file(path.c_str(), B_READ_ONLY);
	std::string contents;
	char buffer[64];
	ssize_t n;
	while ((n = file.Read(buffer, sizeof(buffer))) > 0)
		contents.append(buffer, n);
	return contents;
}

}  // namespace

TEST(StorageTest, NaturalOrder)
{
	struct Case {
		const char* a;
		const char* b;
		int expected;
	} cases[] = {
		{"img2", "img10", -1},
		{"img10", "img2", 1},
		{"Img2", "img3", -1},       // case does not count first
		{"a", "B", -1},
		{"file9.png", "file10.png", -1},
		{"x007", "x7", -1},         // equal by value, then by bytes
		{"x7", "x007", 1},
		{"abc", "ABC", 1},          // equal but for case: bytes decide
		{"same", "same", 0},
		{"a", "a1", -1},
		{"99999999999999999999a", "100000000000000000000a", -1},  // beyond 64 bits
		{"", "a", -1},
	};
	for (const Case& c : cases) {
		int result = natural_compare(c.a, c.b);
		// Only the sign of the result matters, so it is reduced to -1, 0 or 1: for 5 this gives 1
		// - 0, for -5 it gives 0 - 1.
		EXPECT_EQ((result > 0) - (result < 0), c.expected) << c.a << " vs " << c.b;
	}
}

TEST(StorageTest, GetNextRefYieldsNaturalOrderWithoutDots)
{
	TempDir dir;
	// Made in an order the file system would not sort this way.
	const char* names[] = {"img10.png", "IMG1.png", "img2.png", "b", "A", "img2.PNG", "sub"};
	for (const char* name : names) {
		if (strcmp(name, "sub") == 0)
			mkdir(dir.At(name).c_str(), 0755);
		else
			dir.MakeFile(name);
	}
	BDirectory directory(dir.Path().c_str());
	ASSERT_EQ(directory.InitCheck(), B_OK);
	// Dots are not counted, and counting does not use up entries: the loop below still starts at
	// the first one.
	EXPECT_EQ(directory.CountEntries(), 7);

	std::vector<std::string> seen;
	entry_ref ref;
	while (directory.GetNextRef(&ref) == B_OK) {
		seen.push_back(ref.name);
		EXPECT_EQ(ref.directory_path, dir.Path());
	}
	// The two img2 names tie when case is ignored, so bytes decide and "PNG" comes before "png".
	// The directory "sub" is sorted by name among the files, not grouped apart.
	EXPECT_EQ(seen, (std::vector<std::string>{"A", "b", "IMG1.png", "img2.PNG", "img2.png",
						"img10.png", "sub"}));
	EXPECT_EQ(directory.GetNextRef(&ref), B_ENTRY_NOT_FOUND);

	// Rewind reads the directory again, new entries included.
	dir.MakeFile("img3.png");
	ASSERT_EQ(directory.Rewind(), B_OK);
	seen.clear();
	BEntry entry;
	while (directory.GetNextEntry(&entry) == B_OK)
		seen.push_back(entry.Name());
	ASSERT_EQ(seen.size(), 8u);
	// The new file follows A, b, IMG1.png and both img2 files, which fill places 0 to 4, and
	// precedes img10.png.
	EXPECT_EQ(seen[5], "img3.png");

	EXPECT_TRUE(directory.Contains("sub", B_DIRECTORY_NODE));
	EXPECT_FALSE(directory.Contains("sub", B_FILE_NODE));
	EXPECT_TRUE(directory.Contains("A"));
	EXPECT_FALSE(directory.Contains("missing"));
}

TEST(StorageTest, RefsEntriesAndPathsAgree)
{
	TempDir dir;
	dir.MakeFile("picture.jpg", "data");
	mkdir(dir.At("sub").c_str(), 0755);
	symlink("picture.jpg", dir.At("link").c_str());

	// A relative path is taken against the current directory.
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	ASSERT_EQ(chdir(dir.At("sub").c_str()), 0);
	entry_ref ref;
	status_t status = get_ref_for_path("../picture.jpg", &ref);
	// The old directory is restored before the status is asserted. A failed assertion leaves the
	// test at once, and the process would otherwise stay in a directory that TempDir removes.
	ASSERT_EQ(chdir(cwd), 0);
	ASSERT_EQ(status, B_OK);
	EXPECT_STREQ(ref.name, "picture.jpg");
	EXPECT_EQ(ref.directory_path, dir.Path());
	struct stat st;
	stat(dir.Path().c_str(), &st);
	EXPECT_EQ(ref.device, st.st_dev);
	// The device and inode in a ref belong to the directory that holds the entry, not to the entry
	// itself.
	EXPECT_EQ(ref.directory, st.st_ino);

	entry_ref again;
	ASSERT_EQ(get_ref_for_path(dir.At("picture.jpg").c_str(), &again), B_OK);
	EXPECT_EQ(ref, again);
	entry_ref copy = ref;
	EXPECT_EQ(copy, ref);
	// Both refs still point into the same directory; the leaf name alone makes them differ.
	copy.set_name("other.jpg");
	EXPECT_NE(copy, ref);

	// A ref needs an existing entry, while a BEntry further down accepts a missing leaf as long as
	// its directory exists.
	EXPECT_EQ(get_ref_for_path(dir.At("missing.jpg").c_str(), &again), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(get_ref_for_path("", &again), B_BAD_VALUE);

	BEntry entry(&ref);
	ASSERT_EQ(entry.InitCheck(), B_OK);
	EXPECT_TRUE(entry.Exists());
	EXPECT_TRUE(entry.IsFile());
	BPath path;
	ASSERT_EQ(entry.GetPath(&path), B_OK);
	EXPECT_STREQ(path.Path(), dir.At("picture.jpg").c_str());
	EXPECT_STREQ(path.Leaf(), "picture.jpg");
	BPath parent;
	ASSERT_EQ(path.GetParent(&parent), B_OK);
	EXPECT_STREQ(parent.Path(), dir.Path().c_str());
	BDirectory fromParent(parent.Path());
	EXPECT_EQ(fromParent.InitCheck(), B_OK);

	// Links: kept as they are, or followed.
	BEntry link(dir.At("link").c_str(), false);
	EXPECT_TRUE(link.IsSymLink());
	BEntry followed(dir.At("link").c_str(), true);
	EXPECT_STREQ(followed.Name(), "picture.jpg");

	// An entry that does not exist yet, in a directory that does.
	BEntry future(dir.At("new.png").c_str());
	EXPECT_EQ(future.InitCheck(), B_OK);
	EXPECT_FALSE(future.Exists());
	EXPECT_EQ(BEntry(dir.At("nodir/new.png").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);

	// References that cannot name an entry.
	entry_ref empty(ref.device, ref.directory, "");
	empty.directory_path = ref.directory_path;
	EXPECT_EQ(BEntry(&empty).InitCheck(), B_BAD_VALUE);
	entry_ref unnamed;
	EXPECT_EQ(BEntry(&unnamed).InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(BEntry(static_cast<const entry_ref*>(nullptr)).InitCheck(), B_BAD_VALUE);
	entry_ref slash(ref.device, ref.directory, "a/b");
	slash.directory_path = ref.directory_path;
	EXPECT_EQ(BEntry(&slash).InitCheck(), B_BAD_VALUE);

	BDirectory fromRef(&ref);
	EXPECT_EQ(fromRef.InitCheck(), B_NOT_A_DIRECTORY);
}

TEST(StorageTest, PathTextIsFolded)
{
	// Folding works on the text, as none of these paths need exist. In the second case the doubled
	// slash and the dot drop out and ".." takes "c" with it, leaving /a/b/d. At the root ".." has
	// nothing to remove, and the root's leaf is an empty string, not null.
	struct Case {
		const char* path;
		const char* leaf;
		const char* expected;
		const char* expectedLeaf;
	} cases[] = {
		{"/a/b/", nullptr, "/a/b", "b"},
		{"/a//b/./c/../d", nullptr, "/a/b/d", "d"},
		{"/a", "b/c", "/a/b/c", "c"},
		{"/", nullptr, "/", ""},
		{"/..", nullptr, "/", ""},
	};
	for (const Case& c : cases) {
		BPath path(c.path, c.leaf);
		ASSERT_EQ(path.InitCheck(), B_OK) << c.path;
		EXPECT_STREQ(path.Path(), c.expected);
		EXPECT_STREQ(path.Leaf(), c.expectedLeaf);
	}
	BPath path("/a/b");
	EXPECT_EQ(path.Append("c/d"), B_OK);
	EXPECT_STREQ(path.Path(), "/a/b/c/d");
	// What is appended must be relative; an absolute path is refused rather than replacing the old
	// one. The two-argument constructor follows the same rule.
	EXPECT_EQ(path.Append("/abs"), B_BAD_VALUE);
	BPath root("/");
	BPath parent;
	EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(BPath("/a", "/b").InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(BPath(static_cast<const char*>(nullptr)).InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(BPath().Path(), nullptr);
}

TEST(StorageTest, FileOpenModes)
{
	TempDir dir;
	std::string path = dir.At("f.txt");
	struct Case {
		const char* what;
		bool exists;  // the file holds "old" before the open
		uint32 mode;
		status_t expected;
		const char* contentsAfterWritingNew;  // nullptr: no write
	} cases[] = {
		{"read a missing file", false, B_READ_ONLY, B_ENTRY_NOT_FOUND, nullptr},
		{"create a missing file", false, B_WRITE_ONLY | B_CREATE_FILE, B_OK, "new"},
		{"write over the start", true, B_WRITE_ONLY, B_OK, "new"},
		{"erase first", true, B_WRITE_ONLY | B_ERASE_FILE, B_OK, "new"},
		{"append", true, B_WRITE_ONLY | B_OPEN_AT_END, B_OK, "oldnew"},
		{"only a new file", true, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS,
			B_FILE_EXISTS, nullptr},
		{"a new file when missing", false, B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS,
			B_OK, "new"},
		{"no creating without the flag", false, B_WRITE_ONLY | B_ERASE_FILE,
			B_ENTRY_NOT_FOUND, nullptr},
	};
	for (const Case& c : cases) {
		// Each case starts without the file, whatever the last one left. The result is ignored
		// because the file may already be missing.
		unlink(path.c_str());
		if (c.exists)
			dir.MakeFile("f.txt", "old");
		BFile file(path.c_str(), c.mode);
		ASSERT_EQ(file.InitCheck(), c.expected) << c.what;
		if (c.contentsAfterWritingNew == nullptr)
			continue;
		ASSERT_EQ(file.Write("new", 3), 3) << c.what;
		// Lets go of the file before read_all opens the same path through a second object.
		file.Unset();
		EXPECT_EQ(read_all(path), c.contentsAfterWritingNew) << c.what;
	}

	// A file opened read-only refuses writes; a directory is not a file.
	dir.MakeFile("f.txt", "old");
	BFile readOnly(path.c_str(), B_READ_ONLY);
	EXPECT_EQ(readOnly.Write("x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(readOnly.SetSize(0), B_NOT_ALLOWED);
	EXPECT_EQ(BFile(dir.Path().c_str(), B_READ_ONLY).InitCheck(), B_IS_A_DIRECTORY);
	EXPECT_EQ(BFile().InitCheck(), B_NO_INIT);
	chmod(path.c_str(), 0);
	// Root may read a file whatever its mode bits say, so the refusal can be expected only of
	// other users.
	if (geteuid() != 0) {
		EXPECT_EQ(BFile(path.c_str(), B_READ_ONLY).InitCheck(), B_PERMISSION_DENIED);
	}
}

TEST(StorageTest, FilePositionsAndSizes)
{
	TempDir dir;
	BDirectory directory(dir.Path().c_str());
	BFile file(&directory, "data.bin", B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK);
	EXPECT_EQ(file.Write("0123456789", 10), 10);
	EXPECT_EQ(file.Position(), 10);
	// Four back from the end of ten bytes is 6. The read then asks for eight bytes and gets the
	// four that are left; the zeroed buffer ends the string.
	EXPECT_EQ(file.Seek(-4, SEEK_END), 6);
	char buffer[8] = {};
	EXPECT_EQ(file.Read(buffer, 8), 4);
	EXPECT_STREQ(buffer, "6789");
	// The file now holds 01ab456789, so three bytes from offset 1 are "1ab".
	EXPECT_EQ(file.WriteAt(2, "ab", 2), 2);
	EXPECT_EQ(file.ReadAt(1, buffer, 3), 3);
	EXPECT_EQ(std::string(buffer, 3), "1ab");
	EXPECT_EQ(file.Seek(-1, SEEK_SET), B_BAD_VALUE);
	EXPECT_EQ(file.SetSize(4), B_OK);
	off_t size;
	ASSERT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 4);
	// The file was cut to four bytes, and a read beyond its end gives 0 bytes, not an error.
	EXPECT_EQ(file.ReadAt(10, buffer, 3), 0);
	EXPECT_EQ(file.Sync(), B_OK);

	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(dir.At("data.bin").c_str(), &ref), B_OK);
	BFile byRef(&ref, B_READ_ONLY);
	EXPECT_EQ(byRef.InitCheck(), B_OK);
	EXPECT_TRUE(byRef.IsReadable());
	EXPECT_FALSE(byRef.IsWritable());
}

TEST(StorageTest, MallocIOGrowsAndBoundsItsReads)
{
	BMallocIO io;
	// A block smaller than the first write makes the buffer grow by more than one block at once.
	io.SetBlockSize(3);
	EXPECT_EQ(io.Write("hello", 5), 5);
	EXPECT_EQ(io.BufferLength(), 5u);
	// A write past the end leaves a gap of zeros.
	EXPECT_EQ(io.WriteAt(8, "!", 1), 1);
	ASSERT_EQ(io.BufferLength(), 9u);
	// Bytes 0 to 4 are the word, 5 to 7 the gap and 8 the mark. memcmp is used because the zeros
	// would end a string comparison early.
	EXPECT_EQ(memcmp(io.Buffer(), "hello\0\0\0!", 9), 0);

	char buffer[16];
	EXPECT_EQ(io.ReadAt(7, buffer, sizeof(buffer)), 2);
	EXPECT_EQ(io.ReadAt(9, buffer, 1), 0);
	EXPECT_EQ(io.ReadAt(-1, buffer, 1), B_BAD_VALUE);
	EXPECT_EQ(io.Seek(0, SEEK_END), 9);
	// The position is 9 here, so this would land at -1 and is refused. Going past the end is
	// allowed, and reading there gives nothing.
	EXPECT_EQ(io.Seek(-10, SEEK_CUR), B_BAD_VALUE);
	EXPECT_EQ(io.Seek(100, SEEK_SET), 100);
	EXPECT_EQ(io.Read(buffer, 4), 0);

	EXPECT_EQ(io.SetSize(2), B_OK);
	EXPECT_EQ(io.BufferLength(), 2u);
	EXPECT_EQ(io.SetSize(6), B_OK);
	EXPECT_EQ(memcmp(io.Buffer(), "he\0\0\0\0", 6), 0);  // grown again: zeros, not old bytes
	off_t size;
	ASSERT_EQ(io.GetSize(&size), B_OK);
	EXPECT_EQ(size, 6);
}

TEST(StorageTest, MemoryIOStaysInsideItsBuffer)
{
	// The array holds eight bytes but the stream is given six, so the 'g' at index 6 and the final
	// zero stand guard: a write past the limit would change them.
	char storage[8] = "abcdefg";
	BMemoryIO io(storage, 6);
	char buffer[16];
	EXPECT_EQ(io.ReadAt(4, buffer, 10), 2);
	EXPECT_EQ(io.WriteAt(4, "WXYZ", 4), 2);  // cut at the buffer's end
	EXPECT_EQ(std::string(storage, 8), std::string("abcdWXg\0", 8));
	EXPECT_EQ(io.WriteAt(6, "Q", 1), B_DEVICE_FULL);
	EXPECT_EQ(storage[6], 'g');
	// The size may shrink within the buffer but not exceed the six bytes given; after the cut to
	// 3, reads stop there too.
	EXPECT_EQ(io.SetSize(7), B_BAD_VALUE);
	EXPECT_EQ(io.SetSize(3), B_OK);
	EXPECT_EQ(io.ReadAt(0, buffer, 10), 3);

	const char constant[] = "read only";
	// A pointer to const data makes the stream read-only. The length 9 leaves out the terminating
	// zero.
	BMemoryIO reader(static_cast<const void*>(constant), 9);
	EXPECT_EQ(reader.Write("x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(reader.SetSize(1), B_NOT_ALLOWED);
	size_t got = 0;
	EXPECT_EQ(reader.ReadExactly(buffer, 9, &got), B_OK);
	// The first call used up all nine bytes, so this one falls short, and got is set to 0 rather
	// than keeping the 9.
	EXPECT_EQ(reader.ReadExactly(buffer, 1, &got), B_PARTIAL_READ);
	EXPECT_EQ(got, 0u);
}
