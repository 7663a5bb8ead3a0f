// lumo-translate as a person runs it: listing, inspecting, converting, and
// one clear line with status 1 for everything that goes wrong.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ToolRun {
	int status = -1;
	std::string out;
	std::string err;
};

std::string slurp(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

ToolRun run(const std::string& arguments)
{
	static const std::string base = std::string(LUMO_BINARY_DIR) + "/translate-tool-"
		+ std::to_string(getpid());
	std::string command = std::string(LUMO_BINARY_DIR) + "/lumo-translate " + arguments + " >"
		+ base + ".out 2>" + base + ".err";
	ToolRun result;
	int raw = system(command.c_str());
	result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
	result.out = slurp(base + ".out");
	result.err = slurp(base + ".err");
	unlink((base + ".out").c_str());
	unlink((base + ".err").c_str());
	return result;
}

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
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.extension);
		std::string out = base + "." + c.extension;
		std::string arguments = corpus("pngsuite/basn2c08.png") + " " + out;
		if (c.type != nullptr)
			arguments += std::string(" --type \"") + c.type + "\"";
		ToolRun convert = run(arguments);
		EXPECT_EQ(convert.status, 0) << convert.err;
		EXPECT_TRUE(convert.err.empty());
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
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ToolRun failed = run(c.arguments);
		EXPECT_EQ(failed.status, 1);
		EXPECT_EQ(lines(failed.err), 1) << failed.err;
		EXPECT_EQ(failed.err.rfind("lumo-translate: ", 0), 0u) << failed.err;
		EXPECT_EQ(slurp(existing), "old contents");
	}
	unlink(existing.c_str());
	unlink(notImage.c_str());
}
