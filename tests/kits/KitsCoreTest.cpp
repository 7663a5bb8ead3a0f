// The kits' core (liblumokits-core.so): the decoder and the translator
// modules link it alone, so that a decoder loads none of the display,
// drawing and text libraries; a module loaded into a program shares the
// program's one copy of it. Run against the programs and modules this build
// made.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <Bitmap.h>
#include <DataIO.h>
#include <TranslatorRoster.h>
#include <View.h>

namespace {

const std::string kBuild = LUMO_BINARY_DIR;

// The DT_NEEDED entries of a 64-bit ELF file, from its section headers;
// empty when the file cannot be read as one.
std::vector<std::string> needed_libraries(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	std::vector<std::string> needed;
	if (bytes.size() < sizeof(Elf64_Ehdr) || memcmp(bytes.data(), ELFMAG, SELFMAG) != 0
		|| bytes[EI_CLASS] != ELFCLASS64)
		return needed;
	auto at = [&](uint64_t offset, uint64_t size) {
		return offset <= bytes.size() && size <= bytes.size() - offset ? bytes.data() + offset : nullptr;
	};
	Elf64_Ehdr header;
	memcpy(&header, bytes.data(), sizeof(header));
	for (uint16_t i = 0; i < header.e_shnum; i++) {
		Elf64_Shdr section;
		const char* entry = at(header.e_shoff + uint64_t(i) * header.e_shentsize, sizeof(section));
		if (entry == nullptr)
			return {};
		memcpy(&section, entry, sizeof(section));
		if (section.sh_type != SHT_DYNAMIC)
			continue;
		Elf64_Shdr strings;
		const char* link = at(header.e_shoff + uint64_t(section.sh_link) * header.e_shentsize,
			sizeof(strings));
		if (link == nullptr)
			return {};
		memcpy(&strings, link, sizeof(strings));
		for (uint64_t offset = 0; offset + sizeof(Elf64_Dyn) <= section.sh_size;
			offset += sizeof(Elf64_Dyn)) {
			Elf64_Dyn dynamic;
			const char* item = at(section.sh_offset + offset, sizeof(dynamic));
			if (item == nullptr)
				return {};
			memcpy(&dynamic, item, sizeof(dynamic));
			if (dynamic.d_tag == DT_NULL)
				break;
			const char* name = at(strings.sh_offset + dynamic.d_un.d_val, 1);
			if (dynamic.d_tag == DT_NEEDED && name != nullptr)
				needed.emplace_back(name, strnlen(name, bytes.data() + bytes.size() - name));
		}
	}
	return needed;
}

// The libraries of windows, drawing and text, which the full kits library
// links for the programs.
bool is_gui_library(const std::string& name)
{
	for (const char* prefix : {"liblumokits.so", "libX11", "libxcb", "libcairo", "libpango",
			 "libglib-", "libgobject-", "libgio-", "libfontconfig", "libfreetype", "libharfbuzz",
			 "libSDL2"}) {
		if (name.rfind(prefix, 0) == 0)
			return true;
	}
	return false;
}

int count_loaded(const char* name)
{
	struct Search {
		const char* name;
		int found;
	} search{name, 0};
	dl_iterate_phdr(
		[](dl_phdr_info* info, size_t, void* data) {
			auto* search = static_cast<Search*>(data);
			if (info->dlpi_name != nullptr && strstr(info->dlpi_name, search->name) != nullptr)
				search->found++;
			return 0;
		},
		&search);
	return search.found;
}

} // namespace

// The SVG module's own library (librsvg) draws with cairo and glib: that is
// the module's, and it still links the core alone.
TEST(KitsCore, TheDecoderAndTheModulesNeedNoDisplayOrDrawingLibrary)
{
	std::vector<std::string> files = {kBuild + "/lumo-decoder", kBuild + "/liblumokits-core.so"};
	for (const auto& entry : std::filesystem::directory_iterator(kBuild + "/translators")) {
		if (entry.path().extension() == ".so")
			files.push_back(entry.path().string());
	}
	ASSERT_GT(files.size(), 10u);
	for (const std::string& file : files) {
		SCOPED_TRACE(file);
		const std::vector<std::string> needed = needed_libraries(file);
		const bool own = file == kBuild + "/liblumokits-core.so";
		EXPECT_EQ(std::count(needed.begin(), needed.end(), "liblumokits-core.so"), own ? 0 : 1);
		const bool svg = std::filesystem::path(file).filename() == "svg.so";
		for (const std::string& library : needed) {
			if (library == "liblumokits.so" || (!svg && is_gui_library(library)))
				ADD_FAILURE() << "needs " << library;
		}
	}
}

// A module the roster loads finds the program's core, not a copy of its
// own: one roster, one set of bitmaps, one settings-view maker.
TEST(KitsCore, AModuleLoadedIntoAProgramSharesItsKits)
{
	BTranslatorRoster roster;
	ASSERT_EQ(roster.AddModules((kBuild + "/translators").c_str()), B_OK);
	// The settings view loads the JPEG module, and comes from the maker the
	// program's full library set in the core.
	BView* view = nullptr;
	BRect extent(0, 0, 239, 239);
	ASSERT_EQ(roster.MakeConfigurationView(1, nullptr, &view, &extent), B_OK);
	EXPECT_NE(view, nullptr);
	delete view;
	ASSERT_TRUE(roster.IsLoaded(1));

	void* module = dlopen((kBuild + "/translators/jpeg.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
	ASSERT_NE(module, nullptr);
	// What the module's code calls is what the program's does.
	EXPECT_EQ(dlsym(module, "_ZN17BTranslatorRoster7DefaultEv"),
		reinterpret_cast<void*>(&BTranslatorRoster::Default));
	EXPECT_EQ(dlsym(module, "_ZN7BBitmap9CountLiveEv"),
		reinterpret_cast<void*>(&BBitmap::CountLive));
	dlclose(module);
	EXPECT_EQ(count_loaded("liblumokits-core.so"), 1);
	EXPECT_EQ(count_loaded("liblumokits.so"), 1);
}
