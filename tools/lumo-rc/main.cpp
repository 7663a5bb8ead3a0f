// lumo-rc: the kits' resource compiler.
//
//   lumo-rc compile DEFINITION OUTPUT [DATA]  compile a resource definition
//                                           (data files read from DATA)
//   lumo-rc list FILE                       list the resources of a resource
//                                           file or of an executable
//   lumo-rc icon-png FILE TYPE ID OUTPUT    write an icon resource as PNG
//   lumo-rc desktop FILE OUTPUT             write the desktop entry
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <GraphicsDefs.h>
#include <Resources.h>

#include "DesktopEntry.h"
#include "IconPng.h"
#include "RdefCompiler.h"

namespace {

// Returns 2, so that scripts can tell a wrong command line from a command that failed, which exits
// with 1.
int usage()
{
	fprintf(stderr,
		"usage: lumo-rc compile DEFINITION OUTPUT [DATA_FOLDER]\n"
		"       lumo-rc list FILE\n"
		"       lumo-rc icon-png FILE TYPE ID OUTPUT\n"
		"       lumo-rc desktop FILE OUTPUT\n");
	return 2;
}

bool open_set(const char* path, BResources* set)
{
	status_t status = set->SetTo(path);
	if (status != B_OK) {
		fprintf(stderr, "lumo-rc: %s: cannot read resources (%d)\n", path, int(status));
		return false;
	}
	return true;
}

// Spells a type code from its highest byte down, so 0x49434f4e reads ICON. Bytes outside printable
// ASCII become dots, which keeps each listing entry on one line.
std::string code_text(type_code code)
{
	std::string text;
	for (int shift = 24; shift >= 0; shift -= 8) {
		char c = char(code >> shift);
		text += (c >= 32 && c < 127) ? c : '.';
	}
	return text;
}

}  // namespace

// Each command tests its own argument count. A known command with the wrong count matches no
// branch and ends at the usage text, like an unknown one.
int main(int argc, char** argv)
{
	if (argc < 2)
		return usage();
	std::string command = argv[1];

	if (command == "compile" && (argc == 4 || argc == 5)) {
		BResources set;
		RdefCompiler compiler;
		std::string error;
		if (compiler.Compile(argv[2], &set, &error, argc == 5 ? argv[4] : nullptr) != B_OK) {
			fprintf(stderr, "lumo-rc: %s\n", error.c_str());
			return 1;
		}
		// The output is not touched until the whole definition has compiled.
		status_t status = set.WriteTo(argv[3]);
		if (status != B_OK) {
			fprintf(stderr, "lumo-rc: %s: cannot write (%d)\n", argv[3], int(status));
			return 1;
		}
		return 0;
	}

	if (command == "list" && argc == 3) {
		BResources set;
		if (!open_set(argv[2], &set))
			return 1;
		for (int32 i = 0; i < set.CountResources(); i++) {
			type_code type;
			int32 id;
			const char* name;
			size_t size;
			set.GetResourceInfo(i, &type, &id, &name, &size);
			printf("'%s' %d \"%s\" %zu\n", code_text(type).c_str(), int(id), name, size);
		}
		return 0;
	}

	if (command == "icon-png" && argc == 6) {
		BResources set;
		if (!open_set(argv[2], &set))
			return 1;
		if (strlen(argv[3]) != 4)
			return usage();
		// Packed in the same order as the codes in a definition, so the TYPE argument is written
		// as it is there, without the quotes.
		type_code type = 0;
		for (int k = 0; k < 4; k++)
			type = type << 8 | uint8(argv[3][k]);
		size_t size = 0;
		const uint8* indices
			= static_cast<const uint8*>(set.LoadResource(type, int32(atoi(argv[4])), &size));
		// The resource stores no dimensions, so the side is taken from the byte count. 256 bytes
		// give 16. 250 bytes also round to 16, but 16 * 16 is not 250, so they are refused below.
		// Zero needs its own test because 0 * 0 matches.
		int32 side = int32(std::lround(std::sqrt(double(size))));
		if (indices == nullptr || size == 0 || size_t(side) * size_t(side) != size) {
			fprintf(stderr, "lumo-rc: %s: no square icon '%s' %s\n", argv[2], argv[3], argv[4]);
			return 1;
		}
		const rgb_color* palette = system_palette();
		std::vector<uint8> rgba;
		for (size_t i = 0; i < size; i++) {
			rgb_color c = palette[indices[i]];
			// Transparency is an index, not a colour, so it is tested on the index; the other
			// pixels become fully opaque.
			bool clear = indices[i] == B_TRANSPARENT_MAGIC_CMAP8;
			rgba.insert(rgba.end(), {c.red, c.green, c.blue, uint8(clear ? 0 : 255)});
		}
		std::string error;
		if (write_rgba_png(argv[5], side, side, rgba, &error) != B_OK) {
			fprintf(stderr, "lumo-rc: %s\n", error.c_str());
			return 1;
		}
		return 0;
	}

	if (command == "desktop" && argc == 4) {
		BResources set;
		if (!open_set(argv[2], &set))
			return 1;
		std::string error;
		if (write_desktop_entry(set, argv[3], &error) != B_OK) {
			fprintf(stderr, "lumo-rc: %s\n", error.c_str());
			return 1;
		}
		return 0;
	}
	return usage();
}
