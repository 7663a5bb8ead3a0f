/*
 * Gives a test its own scratch directory for the object's lifetime, with helpers that create
 * entries in it and return their paths.
 */
#ifndef TEMP_DIR_H
#define TEMP_DIR_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
public:
	TempDir()
	{
		// mkdtemp replaces the X characters in place, so it needs a writable string; if it fails,
		// fPath stays empty.
		std::string pattern = (std::filesystem::temp_directory_path() / "lumoview-XXXXXX").string();
		if (mkdtemp(pattern.data()) != nullptr)
			fPath = pattern;
	}
	~TempDir()
	{
		std::error_code ignored;
		std::filesystem::remove_all(fPath, ignored);
	}

	const std::string& Path() const { return fPath; }
	std::string PathOf(const std::string& name) const { return fPath + "/" + name; }

	std::string WriteFile(const std::string& name, const std::string& contents) const
	{
		std::string path = PathOf(name);
		// The temporary stream closes at the end of the statement, before the path is returned.
		std::ofstream(path, std::ios::binary) << contents;
		return path;
	}
	std::string MakeDirectory(const std::string& name) const
	{
		std::string path = PathOf(name);
		std::filesystem::create_directory(path);
		return path;
	}

private:
	std::string fPath;

	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;
};

#endif
