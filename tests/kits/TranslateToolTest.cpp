// lumo-translate as a person runs it: listing, inspecting, converting, and
// one clear line with status 1 for everything that goes wrong.

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One finished run of the tool. The status stays -1 when the shell did not exit normally, so it
// cannot be mistaken for one of the tool's own exit codes.
struct ToolRun {
	int status = -1;
	std::string out;
	std::string err;
};

// A file that cannot be opened reads as an empty string, so comparing the result with known
// contents also catches a file that has gone missing.
std::string slurp(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// Runs the tool through the shell and waits for it. The arguments are pasted in unquoted, so a
// caller quotes for itself whatever the shell would split or interpret.
ToolRun run(const std::string& arguments)
{
	// The process id keeps test programs running side by side apart. Within one process every run
	// uses the same two capture files, so runs must follow one another and not overlap.
	static const std::string base = std::string(LUMO_BINARY_DIR) + "/translate-tool-"
		+ std::to_string(getpid());
	// A tool that hangs (on a FIFO, say) fails the test rather than stalling it.
	std::string command = "timeout 60 " + std::string(LUMO_BINARY_DIR) + "/lumo-translate "
		+ arguments + " >"
		+ base + ".out 2>" + base + ".err";
	ToolRun result;
	int raw = system(command.c_str());
	// system() returns a wait status, not an exit code. The shell passes on what timeout exits
	// with: the tool's own status, or 124 when the 60 seconds ran out, which matches neither the 0
	// nor the 1 the tests expect.
	result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
	result.out = slurp(base + ".out");
	result.err = slurp(base + ".err");
	unlink((base + ".out").c_str());
	unlink((base + ".err").c_str());
	return result;
}

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1. An
// expected count of 1 therefore also asks for the closing newline.
int lines(const std::string& text)
{
	int count = 0;
	for (char c : text)
		count += c == '\n';
	return count;
}

std::string corpus(const char* relative)
{
	return std::string(LUMO_CORPORA_DIR) + "/" + relative;
}

} // namespace

TEST(TranslateTool, ListsAndInspects)
{
	if (access((std::string(LUMO_BINARY_DIR) + "/lumo-translate").c_str(), X_OK) != 0)
		GTEST_SKIP() << "lumo-translate is not built";
	ToolRun list = run("--list");
	EXPECT_EQ(list.status, 0) << list.err;
	for (const char* line : {"1 JPEG images", "2 PNG images", "3 GIF images", "4 BMP images",
			 "5 TGA images", "6 TIFF images", "7 WebP images", "8 HEIF and AVIF images",
			 "9 JPEG XL images"})
		EXPECT_NE(list.out.find(line), std::string::npos) << line;

	// The picture is a 32 x 32 PNG with 8-bit RGB and alpha, hence the colour space with an alpha
	// channel expected below.
	ToolRun info = run("--info " + corpus("pngsuite/basn6a08.png"));
	EXPECT_EQ(info.status, 0) << info.err;
	EXPECT_NE(info.out.find("translator: 2 PNG images"), std::string::npos) << info.out;
	EXPECT_NE(info.out.find("width: 32\nheight: 32\ncolor space: B_RGBA32"), std::string::npos)
		<< info.out;
}

TEST(TranslateTool, ConvertsByExtensionOrByType)
{
	if (access((std::string(LUMO_BINARY_DIR) + "/lumo-translate").c_str(), X_OK) != 0)
		GTEST_SKIP() << "lumo-translate is not built";
	// The same base name as in run(), which takes .out and .err for its captures; an extension
	// added to the cases must be neither of these.
	const std::string base = std::string(LUMO_BINARY_DIR) + "/translate-tool-" + std::to_string(getpid());
	struct Case {
		const char* type; // null: by the extension
		const char* extension;
		const char* format;
	} cases[] = {
		{nullptr, "bmp", "'BMP '"},
		{nullptr, "jpg", "'JPEG'"},
		{"image/x-tga", "picture", "'TGA '"},
		{"PNG", "img", "'PNG '"},
		{"'JPEG'", "img2", "'JPEG'"},
		{"tif", "img3", "'TIFF'"},
		{".JPG", "img4", "'JPEG'"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.extension);
		std::string out = base + "." + c.extension;
		std::string arguments = corpus("pngsuite/basn2c08.png") + " " + out;
		// The double quotes are for the shell. They carry the single quotes of 'JPEG' through to
		// the tool as part of the argument.
		if (c.type != nullptr)
			arguments += std::string(" --type \"") + c.type + "\"";
		ToolRun convert = run(arguments);
		EXPECT_EQ(convert.status, 0) << convert.err;
		EXPECT_TRUE(convert.err.empty());
		// The written file is read back by a second run, so the format is judged by the contents:
		// extensions such as picture or img say nothing about it.
		ToolRun info = run("--info " + out);
		EXPECT_NE(info.out.find(c.format), std::string::npos) << info.out;
		EXPECT_NE(info.out.find("width: 32\nheight: 32"), std::string::npos) << info.out;
		unlink(out.c_str());
	}
}

TEST(TranslateTool, FailsWithOneLineAndLeavesTheTargetAlone)
{
	if (access((std::string(LUMO_BINARY_DIR) + "/lumo-translate").c_str(), X_OK) != 0)
		GTEST_SKIP() << "lumo-translate is not built";
	const std::string base = std::string(LUMO_BINARY_DIR) + "/translate-tool-" + std::to_string(getpid());
	// The name ends in .png so that the target itself gives a usable type, and the cases fail for
	// the reason they name.
	const std::string existing = base + "-existing.png";
	{
		std::ofstream keep(existing);
		keep << "old contents";
	}
	const std::string notImage = base + "-text.txt";
	{
		std::ofstream text(notImage);
		text << "no picture here";
	}
	struct Case {
		const char* what;
		std::string arguments;
	} cases[] = {
		{"input missing", base + "-missing.png " + existing},
		{"input not an image", notImage + " " + existing},
		{"input damaged", corpus("pngsuite/xcrn0g04.png") + " " + existing},
		{"no writer for the type", corpus("pngsuite/basn2c08.png") + " " + existing + " --type GIF"},
		{"no type from the name", corpus("pngsuite/basn2c08.png") + " " + base + ".unknown"},
		{"directory not writable", corpus("pngsuite/basn2c08.png") + " /proc/nope/out.png"},
		{"no arguments", ""},
		{"an unknown option", corpus("pngsuite/basn2c08.png") + " " + existing + " --fast"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ToolRun failed = run(c.arguments);
		EXPECT_EQ(failed.status, 1);
		EXPECT_EQ(lines(failed.err), 1) << failed.err;
		// Searching backwards from position 0 can only match at the very start, so this is a test
		// for the prefix.
		EXPECT_EQ(failed.err.rfind("lumo-translate: ", 0), 0u) << failed.err;
		// Checked after each case, also those that do not name this file. A target deleted or
		// emptied by a failing run would read as an empty string and be caught too.
		EXPECT_EQ(slurp(existing), "old contents");
	}
	unlink(existing.c_str());
	unlink(notImage.c_str());
}

// FIFOs and devices are neither read nor written (a FIFO once hung the
// tool); links are written through to their file, like the viewer's saves.
TEST(TranslateTool, LeavesSpecialFilesAloneAndWritesThroughLinks)
{
	if (access((std::string(LUMO_BINARY_DIR) + "/lumo-translate").c_str(), X_OK) != 0)
		GTEST_SKIP() << "lumo-translate is not built";
	// mkdtemp writes the final name over the X's, so this has to be a writable array and not a
	// pointer to a literal.
	char pattern[] = "/tmp/lumo-translate-XXXXXX";
	ASSERT_NE(mkdtemp(pattern), nullptr);
	const std::string dir = pattern;
	ASSERT_EQ(mkfifo((dir + "/fifo.jpg").c_str(), 0644), 0);
	// The name is an ordinary link, but what it leads to is a device that never ends. The tool has
	// to judge the target of the link, not the link.
	ASSERT_EQ(symlink("/dev/zero", (dir + "/zero.jpg").c_str()), 0);
	// The temporary stream is closed at the end of the statement, so the contents are in the file
	// before the tool runs.
	std::ofstream(dir + "/real.png") << "old contents";
	// A relative target is looked up from the link's own folder, so both links stay inside the
	// test folder whatever the working directory is.
	ASSERT_EQ(symlink("real.png", (dir + "/link.png").c_str()), 0);
	// The target does not exist yet: writing through this link has to create made.png beside it.
	ASSERT_EQ(symlink("made.png", (dir + "/dangling.png").c_str()), 0);
	const std::string picture = corpus("pngsuite/basn2c08.png");

	struct Case {
		std::string arguments;
		int status;
		std::string err;
	} cases[] = {
		{"--info " + dir + "/fifo.jpg", 1,
			"lumo-translate: cannot read " + dir + "/fifo.jpg: not a regular file\n"},
		{"--info " + dir + "/zero.jpg", 1,
			"lumo-translate: cannot read " + dir + "/zero.jpg: not a regular file\n"},
		{dir + "/fifo.jpg " + dir + "/out.png", 1,
			"lumo-translate: cannot read " + dir + "/fifo.jpg: not a regular file\n"},
		{picture + " " + dir + "/fifo.jpg --type png", 1,
			"lumo-translate: cannot write " + dir + "/fifo.jpg: not a regular file\n"},
		{picture + " " + dir + "/link.png", 0, ""},
		{picture + " " + dir + "/dangling.png", 0, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.arguments);
		ToolRun result = run(c.arguments);
		EXPECT_EQ(result.status, c.status);
		EXPECT_EQ(result.err, c.err);
	}
	struct stat st;
	// lstat looks at the name itself and does not follow a link. A save that put a new file in
	// place of the name would show here as a regular file.
	ASSERT_EQ(lstat((dir + "/fifo.jpg").c_str(), &st), 0);
	EXPECT_TRUE(S_ISFIFO(st.st_mode));
	ASSERT_EQ(lstat((dir + "/link.png").c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	// The first four bytes of the PNG signature, found in the files the links lead to.
	EXPECT_EQ(slurp(dir + "/real.png").substr(0, 4), "\x89PNG");
	EXPECT_EQ(slurp(dir + "/made.png").substr(0, 4), "\x89PNG");
	// The only case naming out.png fails while reading its input, so no output may have been made.
	EXPECT_EQ(access((dir + "/out.png").c_str(), F_OK), -1);
	std::string command = "rm -rf " + dir;
	EXPECT_EQ(system(command.c_str()), 0);
}

// A file cut short is an error that says so, unless --partial asks for
// what could be decoded of it; --version answers on its own.
TEST(TranslateTool, ReportsTruncatedInputUnlessPartialIsAsked)
{
	if (access((std::string(LUMO_BINARY_DIR) + "/lumo-translate").c_str(), X_OK) != 0)
		GTEST_SKIP() << "lumo-translate is not built";
	const std::string base = std::string(LUMO_BINARY_DIR) + "/translate-tool-" + std::to_string(getpid());
	const std::string cut = base + "-cut.jpg";
	const std::string whole = slurp(std::string(LUMO_SOURCE_DIR) + "/samples/01-dusk.jpg");
	// A sample that could not be read comes back empty; stopping here keeps the cases below from
	// testing a cut of nothing.
	ASSERT_GT(whole.size(), 1000u);
	// Half the bytes keep the start of the file, with its headers, and lose the end of the picture
	// data.
	std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
	const std::string out = base + "-out.bmp";

	struct Case {
		std::string arguments;
		int status;
		std::string err;
		// Whether the output exists after the case. It is not removed between cases, so the one
		// case that writes it has to stay last.
		bool written;
	} cases[] = {
		{"--info " + cut, 1, "lumo-translate: cannot read " + cut + ": the file is truncated\n", false},
		{cut + " " + out, 1, "lumo-translate: cannot read " + cut + ": the file is truncated\n", false},
		{"--info " + cut + " --partial", 0, "", false},
		{cut + " " + out + " --partial", 0, "", true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.arguments);
		ToolRun result = run(c.arguments);
		EXPECT_EQ(result.status, c.status);
		EXPECT_EQ(result.err, c.err);
		EXPECT_EQ(access(out.c_str(), F_OK) == 0, c.written);
	}
	EXPECT_NE(run("--info " + cut + " --partial").out.find("truncated: yes\n"), std::string::npos);
	// The picture saved from the partial decode must be a whole file in its own right, readable
	// without --partial.
	EXPECT_EQ(run("--info " + out).status, 0);

	ToolRun version = run("--version");
	EXPECT_EQ(version.status, 0);
	EXPECT_EQ(version.out.rfind("lumo-translate ", 0), 0u) << version.out;
	EXPECT_EQ(lines(version.out), 1);
	unlink(cut.c_str());
	unlink(out.c_str());
}

// On a full disk (every write and flush in the folder fails with ENOSPC,
// through a preloaded library) the old file stays byte for byte, nothing
// else is left, and the line says why.
TEST(TranslateTool, FullDiskLeavesTheOldFileAlone)
{
	const std::string tool = std::string(LUMO_BINARY_DIR) + "/lumo-translate";
	const std::string faults = std::string(LUMO_BINARY_DIR) + "/liblumo_fault_nospace.so";
	// The tool is executed, but the library is only loaded into it, so being readable is enough.
	if (access(tool.c_str(), X_OK) != 0 || access(faults.c_str(), R_OK) != 0)
		GTEST_SKIP() << "lumo-translate or the fault library is not built";
	char pattern[] = "/tmp/lumo-full-XXXXXX";
	ASSERT_NE(mkdtemp(pattern), nullptr);
	const std::string dir = pattern;
	const std::string old = std::string(5000, 'o') + "the old contents";
	std::ofstream(dir + "/kept.bmp", std::ios::binary) << old;

	// The first name overwrites an existing file, the second would create one. After either,
	// kept.bmp must be the only entry in the folder.
	for (const char* name : {"kept.bmp", "new.bmp"}) {
		SCOPED_TRACE(name);
		// A sanitized tool wants its runtime first; the preloaded library
		// only stands in front of write and fsync.
		std::string command = "env LD_PRELOAD=" + faults + " LUMO_FAULT_FOLDER=" + dir
			+ " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 " + tool + " "
			+ corpus("pngsuite/basn2c08.png") + " " + dir + "/" + name + " 2>" + dir
			+ ".err >/dev/null";
		int raw = system(command.c_str());
		// The exit code below has a meaning only when the shell ended normally, so anything else
		// stops the test here.
		ASSERT_TRUE(WIFEXITED(raw));
		EXPECT_EQ(WEXITSTATUS(raw), 1);
		std::string err = slurp(dir + ".err");
		unlink((dir + ".err").c_str());
		EXPECT_EQ(err, "lumo-translate: cannot write " + dir + "/" + name
				+ ": no space left on the device\n");
		EXPECT_EQ(slurp(dir + "/kept.bmp"), old);
		std::vector<std::string> left;
		// The iterator leaves out only the dot and dot-dot entries, so a hidden temporary file
		// left behind would be listed as well. The capture file lies beside the folder, not in it,
		// and does not count.
		for (const auto& entry : std::filesystem::directory_iterator(dir))
			left.push_back(entry.path().filename().string());
		EXPECT_EQ(left, std::vector<std::string>{"kept.bmp"});
	}
	std::string cleanup = "rm -rf " + dir;
	EXPECT_EQ(system(cleanup.c_str()), 0);
}

TEST(TranslateTool, InspectsInTheDecoderProcess)
{
	if (access((std::string(LUMO_BINARY_DIR) + "/lumo-translate").c_str(), X_OK) != 0)
		GTEST_SKIP() << "lumo-translate is not built";
	// Only the test decoder has a translator for this file: what --info
	// knows of it can only come from a decoder process.
	TempDir folder;
	const std::string file = folder.WriteFile("hostile", "LUMO-HOSTILE fine");
	// The tool is started as a child process and inherits this, so the variable has to be set
	// before run() and is removed again after the second run.
	setenv("LUMO_DECODER", LUMO_BINARY_DIR "/lumo-decoder-hostile", 1);
	// The tool's default is what is tested, whatever the run around it asks.
	const char* asked = getenv("LUMO_NO_SANDBOX");
	// Copied because the pointer from getenv may no longer be valid once the variable is removed;
	// afterwards the pointer is only compared with null.
	const std::string noSandbox = asked != nullptr ? asked : "";
	unsetenv("LUMO_NO_SANDBOX");
	ToolRun sandboxed = run("--info " + file);
	if (asked != nullptr)
		setenv("LUMO_NO_SANDBOX", noSandbox.c_str(), 1);
	ToolRun inProcess = run("--info " + file + " --no-sandbox");
	unsetenv("LUMO_DECODER");
	EXPECT_EQ(sandboxed.status, 0) << sandboxed.err;
	EXPECT_NE(sandboxed.out.find("width: 2\nheight: 2\ncolor space: B_RGB32"), std::string::npos)
		<< sandboxed.out;
	// The counterpart to the first run: without a decoder process the same file has no translator,
	// which shows that the size above came from that process.
	EXPECT_EQ(inProcess.status, 1);
	EXPECT_NE(inProcess.err.find("no translator reads this data"), std::string::npos)
		<< inProcess.err;
}
