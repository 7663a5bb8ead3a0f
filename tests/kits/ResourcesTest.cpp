/*
 * Takes BResources through its life: filled in memory, flattened to bytes, loaded again from bytes
 * or from a file, edited, and refused when the bytes are damaged. sample_set() supplies the same
 * three resources to the first three tests, whose expected counts, indices and byte offsets depend
 * on its order. The last test writes its own files to see how a missing file, plain text and ELF
 * files without a usable resource section are told apart.
 */
#include <gtest/gtest.h>

#include <elf.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <Resources.h>
#include <TypeConstants.h>

namespace {

// Overwrites four existing bytes with value, lowest byte first: 7 becomes 07 00 00 00. The vector
// is not grown, so at + 4 must not exceed its size.
void put32(std::vector<uint8>& v, size_t at, uint32 value)
{
	for (int i = 0; i < 4; i++)
		v[at + i] = uint8(value >> (8 * i));
}

// Three different shapes of entry: a named text whose size includes its final zero, an unnamed
// icon with a negative id, and a named entry with null data and size 0. The checks are EXPECT
// because gtest's ASSERT macros need a function that returns void.
std::vector<uint8> sample_set()
{
	BResources set;
	const char text[] = "hello";
	EXPECT_EQ(set.AddResource('TEXT', 7, text, sizeof(text), "greeting"), B_OK);
	uint8 icon[4] = {1, 2, 3, 4};
	EXPECT_EQ(set.AddResource(B_LARGE_ICON_TYPE, -1, icon, sizeof(icon)), B_OK);
	EXPECT_EQ(set.AddResource('EMPT', 0, nullptr, 0, "empty"), B_OK);
	return set.Flatten();
}

std::string temp_path(const char* name)
{
	// The process id keeps test processes that run at the same time from sharing a file.
	return std::string(testing::TempDir()) + "/" + name + std::to_string(getpid());
}

}  // namespace

// What goes in comes back out in the same order, by index, by id and by name,
// from memory and from a file.
TEST(ResourcesTest, RoundTripKeepsOrderNamesAndData)
{
	std::vector<uint8> flat = sample_set();
	std::string path = temp_path("set");
	BResources written;
	ASSERT_EQ(written.SetTo(flat.data(), flat.size()), B_OK);
	ASSERT_EQ(written.WriteTo(path.c_str()), B_OK);

	BResources fromMemory;
	BResources fromFile;
	ASSERT_EQ(fromMemory.SetTo(flat.data(), flat.size()), B_OK);
	ASSERT_EQ(fromFile.SetTo(path.c_str()), B_OK);
	// The name is removed before the checks, so nothing below can reopen the file by its path.
	unlink(path.c_str());

	for (BResources* set : {&fromMemory, &fromFile}) {
		ASSERT_EQ(set->CountResources(), 3);
		type_code type;
		int32 id;
		const char* name;
		size_t size;
		ASSERT_TRUE(set->GetResourceInfo(1, &type, &id, &name, &size));
		EXPECT_EQ(type, uint32(B_LARGE_ICON_TYPE));
		EXPECT_EQ(id, -1);
		// A resource added without a name reports an empty string, not null.
		EXPECT_STREQ(name, "");
		EXPECT_EQ(size, 4u);

		const void* data = set->LoadResource('TEXT', "greeting", &size);
		ASSERT_NE(data, nullptr);
		EXPECT_EQ(size, 6u);
		EXPECT_STREQ(static_cast<const char*>(data), "hello");
		// Lookup by id must give the very pointer that lookup by name gave, and the size argument
		// may be null.
		EXPECT_EQ(set->LoadResource('TEXT', 7, nullptr), data);
		EXPECT_TRUE(set->GetResourceInfo('TEXT', "greeting", &id, &size));
		EXPECT_EQ(id, 7);

		EXPECT_TRUE(set->HasResource('EMPT', "empty"));
		// An empty resource still gives a non-null pointer, which keeps it distinct from one that
		// is not found.
		EXPECT_NE(set->LoadResource('EMPT', 0, &size), nullptr);
		EXPECT_EQ(size, 0u);
		EXPECT_FALSE(set->HasResource('TEXT', 8));
		EXPECT_FALSE(set->HasResource('TEXT', "Greeting"));
		EXPECT_EQ(set->LoadResource('TEXT', nullptr, &size), nullptr);
	}
}

TEST(ResourcesTest, AddReplacesInPlaceAndRemoveDrops)
{
	BResources set;
	ASSERT_EQ(set.SetTo(sample_set().data(), sample_set().size()), B_OK);
	const char other[] = "bye";
	// Type and id together identify a resource, so this replaces the greeting: the count stays 3,
	// index 0 is kept, and the old name no longer finds anything.
	ASSERT_EQ(set.AddResource('TEXT', 7, other, sizeof(other), "farewell"), B_OK);
	EXPECT_EQ(set.CountResources(), 3);
	type_code type;
	const char* name;
	ASSERT_TRUE(set.GetResourceInfo(0, &type, nullptr, &name, nullptr));
	EXPECT_EQ(type, uint32('TEXT'));
	EXPECT_STREQ(name, "farewell");
	EXPECT_FALSE(set.HasResource('TEXT', "greeting"));

	EXPECT_EQ(set.RemoveResource('TEXT', 7), B_OK);
	EXPECT_EQ(set.RemoveResource('TEXT', 7), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(set.CountResources(), 2);
	int32 id;
	ASSERT_TRUE(set.GetResourceInfo(type_code(B_LARGE_ICON_TYPE), 0, &id, nullptr, nullptr));
	EXPECT_EQ(id, -1);
}

// A damaged set is refused as a whole, never read past its end.
TEST(ResourcesTest, RefusesDamagedSets)
{
	const std::vector<uint8> good = sample_set();
	// The first entry's fields start at 16; its name is the first name.
	struct Case {
		// The offsets follow the flat layout: version at 4, entry count at 8, total size at 12,
		// then entries of 24 bytes from 16. Within an entry, the data offset is at 8, the data
		// size at 12, the name offset at 16 and the name size at 20. The data size 0xfffffff0 is
		// big enough that adding an offset of 16 or more wraps round in 32 bits.
		const char* what;
		std::function<void(std::vector<uint8>&)> damage;
	} cases[] = {
		{"truncated header", [](std::vector<uint8>& v) { v.resize(10); }},
		{"wrong magic", [](std::vector<uint8>& v) { v[0] = 'X'; }},
		{"unknown version", [](std::vector<uint8>& v) { put32(v, 4, 2); }},
		{"table longer than the set", [](std::vector<uint8>& v) { put32(v, 8, 1000000); }},
		{"total beyond the data", [](std::vector<uint8>& v) { put32(v, 12, v.size() + 1); }},
		{"cut short", [](std::vector<uint8>& v) { v.resize(v.size() - 1); }},
		{"data past the end", [](std::vector<uint8>& v) { put32(v, 16 + 12, 0xfffffff0); }},
		{"data offset past the end", [](std::vector<uint8>& v) { put32(v, 16 + 8, v.size()); }},
		{"name without its zero", [](std::vector<uint8>& v) { put32(v, 16 + 20, 20); }},
		{"name offset past the end", [](std::vector<uint8>& v) { put32(v, 16 + 16, v.size()); }},
		{"two resources with one type and id",
			[](std::vector<uint8>& v) {
				// 16 + 24 = 40 is where the second entry starts, with its type at 40 and its id at
				// 44. The icon thereby gets the first entry's type and id.
				put32(v, 16 + 24, 'TEXT');
				put32(v, 16 + 28, 7);
			}},
	};
	for (const Case& c : cases) {
		std::vector<uint8> bad = good;
		c.damage(bad);
		BResources set;
		EXPECT_EQ(set.SetTo(bad.data(), bad.size()), B_BAD_DATA) << c.what;
		// The error stays readable after SetTo, and no entry read before the damage was noticed
		// may remain.
		EXPECT_EQ(set.InitCheck(), B_BAD_DATA) << c.what;
		EXPECT_EQ(set.CountResources(), 0) << c.what;
	}
}

TEST(ResourcesTest, FilesThatCarryNoSet)
{
	BResources set;
	std::string missing = temp_path("missing");
	EXPECT_EQ(set.SetTo(missing.c_str()), B_ENTRY_NOT_FOUND);

	std::string text = temp_path("text");
	FILE* f = fopen(text.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fputs("not resources at all", f);
	fclose(f);
	EXPECT_EQ(set.SetTo(text.c_str()), B_BAD_DATA);

	// An ELF file without the resource section: an empty set, no error.
	Elf64_Ehdr header{};
	// The rest of the header is zero, so it declares no section table at all. The file consists of
	// this header alone.
	memcpy(header.e_ident, ELFMAG, SELFMAG);
	header.e_ident[EI_CLASS] = ELFCLASS64;
	header.e_ident[EI_DATA] = ELFDATA2LSB;
	header.e_shentsize = sizeof(Elf64_Shdr);
	f = fopen(text.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fwrite(&header, sizeof(header), 1, f);
	fclose(f);
	EXPECT_EQ(set.SetTo(text.c_str()), B_OK);
	EXPECT_EQ(set.CountResources(), 0);

	// Section headers said to lie beyond the end of the file.
	header.e_shoff = 1 << 20;
	header.e_shnum = 3;
	f = fopen(text.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fwrite(&header, sizeof(header), 1, f);
	fclose(f);
	EXPECT_EQ(set.SetTo(text.c_str()), B_BAD_DATA);
	unlink(text.c_str());
}
