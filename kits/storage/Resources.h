#ifndef LUMO_RESOURCES_H
#define LUMO_RESOURCES_H

// A set of typed, numbered and named data items: the application's
// signature, icons, version, pictures. The kits carry them in their own
// format, either as a file of its own or inside an executable as the ELF
// section "lumo_rsrc" (so a tool can read an application's resources
// without running it).
//
// The format. Every number is unsigned 32-bit little-endian unless noted;
// offsets count from the first byte of the header.
//
//   header, 16 bytes:
//     0   magic, the four bytes "LRSC"
//     4   format version, 1
//     8   number of resources N
//     12  total size of the whole set in bytes
//   table, N entries of 24 bytes each, in the set's order:
//     0   type code
//     4   id (signed)
//     8   offset of the data
//     12  size of the data
//     16  offset of the name
//     20  length of the name, without its terminating zero byte
//   the names, each followed by a zero byte (a resource without a name has
//   length 0 and points at a lone zero byte), then the data of each
//   resource in table order.
//
// A set read from a file or from memory is checked as a whole before it is
// used: every offset and size lies inside the set, every name ends with its
// zero byte, and no two resources share type and id.

#include <memory>
#include <string>
#include <vector>

#include <SupportDefs.h>

class BResources {
public:
	BResources();
	~BResources();

	BResources(const BResources&) = delete;
	BResources& operator=(const BResources&) = delete;

	// Reads the resources of a resource file or of an executable that carries
	// them. An executable without them gives an empty set and B_OK; a file
	// that is neither gives B_BAD_DATA, a missing one B_ENTRY_NOT_FOUND.
	status_t SetTo(const char* path);
	// Reads a set in the format above from memory; the data is copied.
	status_t SetTo(const void* data, size_t length);
	// Empties the set.
	void Unset();
	// The status of the last SetTo (B_OK for a new, empty set).
	status_t InitCheck() const;

	int32 CountResources() const;

	// The pointers handed out (names, data) stay valid until the set changes.
	bool GetResourceInfo(int32 byIndex, type_code* typeFound, int32* idFound,
		const char** nameFound, size_t* lengthFound) const;
	bool GetResourceInfo(type_code byType, int32 andIndex, int32* idFound,
		const char** nameFound, size_t* lengthFound) const;
	bool GetResourceInfo(type_code byType, int32 andId, const char** nameFound,
		size_t* lengthFound) const;
	bool GetResourceInfo(type_code byType, const char* andName, int32* idFound,
		size_t* lengthFound) const;

	bool HasResource(type_code type, int32 id) const;
	bool HasResource(type_code type, const char* name) const;

	// The data of a resource, or null when there is none; the set owns it.
	const void* LoadResource(type_code type, int32 id, size_t* outSize) const;
	const void* LoadResource(type_code type, const char* name, size_t* outSize) const;

	// Adds a resource at the end of the set, or replaces the data and name of
	// the one with the same type and id in its place. A null name is no name.
	status_t AddResource(type_code type, int32 id, const void* data, size_t length,
		const char* name = nullptr);
	status_t RemoveResource(type_code type, int32 id);

	// The set in the format above.
	std::vector<uint8> Flatten() const;
	// Writes the set to a resource file of its own, replacing it.
	status_t WriteTo(const char* path) const;

private:
	struct Item {
		type_code type;
		int32 id;
		std::string name;
		std::vector<uint8> data;
	};

	const Item* FindItem(type_code type, int32 id) const;
	const Item* FindItem(type_code type, const char* name) const;
	static const void* DataOf(const Item& item);
	status_t Parse(const uint8* data, size_t length);

	std::vector<Item> fItems;
	status_t fInitStatus;
};

// The name of the ELF section that carries an executable's resources.
#define LUMO_RESOURCE_SECTION "lumo_rsrc"

#endif
