/*
 * Keeps typed, numbered resources in memory in set order and converts them from and to a flat
 * little-endian format. SetTo empties the set, finds the flat bytes in a resource file, an ELF
 * section or the caller's memory, and hands them to Parse, which fills fItems only when the whole
 * set passes its checks. Flatten writes the layout that Parse reads, so the two must change
 * together; WriteTo saves its result through BSafeFile. Lookups scan fItems from the front and
 * hand out pointers into the items.
 */
#include <Resources.h>
#include <SafeFile.h>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const uint8 kMagic[4] = {'L', 'R', 'S', 'C'};
const uint32 kVersion = 1;
const size_t kHeaderSize = 16;
const size_t kEntrySize = 24;

uint32 read32(const uint8* p)
{
	// Building the value byte by byte makes host byte order and alignment irrelevant: bytes 1, 2,
	// 0, 0 give 513. Widening before the shift keeps the top byte out of a sign bit.
	return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

// The few errno values a resource file meets; kept here so the set needs
// nothing but the standard library.
status_t status_from_error(int error)
{
	switch (error) {
		case ENOENT:
			return B_ENTRY_NOT_FOUND;
		case EACCES:
		case EPERM:
			return B_PERMISSION_DENIED;
		case ENOSPC:
			return B_DEVICE_FULL;
		case EISDIR:
			return B_IS_A_DIRECTORY;
		default:
			return B_IO_ERROR;
	}
}

// Writes in place, low byte first; the caller must have sized out to at least at + 4 bytes.
void write32(std::vector<uint8>& out, size_t at, uint32 value)
{
	out[at] = uint8(value);
	out[at + 1] = uint8(value >> 8);
	out[at + 2] = uint8(value >> 16);
	out[at + 3] = uint8(value >> 24);
}

status_t read_whole_file(const char* path, std::vector<uint8>* out)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return status_from_error(errno);
	struct stat st;
	// Opening a directory for reading succeeds, so it is turned away here, with B_BAD_VALUE.
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		return B_BAD_VALUE;
	}
	out->resize(size_t(st.st_size));
	size_t done = 0;
	while (done < out->size()) {
		ssize_t n = read(fd, out->data() + done, out->size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		// A read of 0 before the size from fstat is reached means the file has shrunk. It counts
		// as EIO, since trying again would loop without end.
		if (n <= 0) {
			int error = n < 0 ? errno : EIO;
			close(fd);
			return status_from_error(error);
		}
		done += size_t(n);
	}
	close(fd);
	return B_OK;
}

// Finds the resource section of an ELF file. Returns false when the file is
// not a well-formed little-endian ELF file; *found tells whether it carries
// the section.
template <typename Ehdr, typename Shdr>
bool find_elf_section(const std::vector<uint8>& file, const char* wanted, size_t* offset,
	size_t* size, bool* found)
{
	*found = false;
	if (file.size() < sizeof(Ehdr))
		return false;
	Ehdr header;
	memcpy(&header, file.data(), sizeof(header));
	uint64 tableOffset = header.e_shoff;
	uint64 count = header.e_shnum;
	// No section headers is a well-formed file without resources: the result is true and *found
	// stays false.
	if (count == 0)
		return true;
	// Each offset is tested before it is subtracted, so the unsigned difference cannot wrap. The
	// count comes from a 16-bit field, so its product with the header size fits easily in 64 bits.
	if (header.e_shentsize != sizeof(Shdr) || tableOffset > file.size()
		|| count * sizeof(Shdr) > file.size() - tableOffset || header.e_shstrndx >= count)
		return false;

	auto section = [&](uint64 index) {
		Shdr s;
		// Copied out because the table may lie at an offset that is not aligned for Shdr.
		memcpy(&s, file.data() + tableOffset + index * sizeof(Shdr), sizeof(s));
		return s;
	};
	Shdr names = section(header.e_shstrndx);
	if (uint64(names.sh_offset) > file.size() || uint64(names.sh_size) > file.size() - names.sh_offset)
		return false;
	size_t wantedLength = strlen(wanted);
	for (uint64 i = 0; i < count; i++) {
		Shdr s = section(i);
		// A name too close to the end of the name table to hold the wanted text and its zero byte
		// cannot match and is passed over. For the 9 characters of "lumo_rsrc", sh_name + 10 must
		// not exceed the table's size.
		if (uint64(s.sh_name) + wantedLength + 1 > uint64(names.sh_size))
			continue;
		const char* name = reinterpret_cast<const char*>(file.data() + names.sh_offset + s.sh_name);
		// The zero byte is compared too, so a longer name that merely starts with the wanted text
		// does not match.
		if (memcmp(name, wanted, wantedLength + 1) != 0)
			continue;
		// A SHT_NOBITS section takes no bytes in the file, so its offset and size describe nothing
		// that could be read.
		if (s.sh_type == SHT_NOBITS || uint64(s.sh_offset) > file.size()
			|| uint64(s.sh_size) > file.size() - s.sh_offset)
			return false;
		*offset = size_t(s.sh_offset);
		*size = size_t(s.sh_size);
		*found = true;
		return true;
	}
	return true;
}

}  // namespace

BResources::BResources()
	:
	fInitStatus(B_OK)
{
}

BResources::~BResources() = default;

status_t BResources::SetTo(const char* path)
{
	Unset();
	if (path == nullptr)
		return fInitStatus = B_BAD_VALUE;
	std::vector<uint8> file;
	status_t status = read_whole_file(path, &file);
	if (status != B_OK)
		return fInitStatus = status;

	if (file.size() >= 4 && memcmp(file.data(), kMagic, 4) == 0)
		return fInitStatus = Parse(file.data(), file.size());

	// The size test makes the identification bytes readable. The byte order matters because the
	// headers are copied raw into structures; a big-endian file falls through to B_BAD_DATA.
	if (file.size() >= EI_NIDENT && memcmp(file.data(), ELFMAG, SELFMAG) == 0
		&& file[EI_DATA] == ELFDATA2LSB) {
		size_t offset = 0;
		size_t size = 0;
		bool found = false;
		// A class that is neither 64-bit nor 32-bit makes this false.
		bool wellFormed = file[EI_CLASS] == ELFCLASS64
			? find_elf_section<Elf64_Ehdr, Elf64_Shdr>(file, LUMO_RESOURCE_SECTION, &offset,
				&size, &found)
			: file[EI_CLASS] == ELFCLASS32
				&& find_elf_section<Elf32_Ehdr, Elf32_Shdr>(file, LUMO_RESOURCE_SECTION,
					&offset, &size, &found);
		if (!wellFormed)
			return fInitStatus = B_BAD_DATA;
		if (!found)
			return fInitStatus = B_OK;
		// Offsets in the set count from the section's start, so Parse gets that address and the
		// section's size as its limit.
		return fInitStatus = Parse(file.data() + offset, size);
	}
	return fInitStatus = B_BAD_DATA;
}

status_t BResources::SetTo(const void* data, size_t length)
{
	Unset();
	if (data == nullptr)
		return fInitStatus = B_BAD_VALUE;
	return fInitStatus = Parse(static_cast<const uint8*>(data), length);
}

void BResources::Unset()
{
	fItems.clear();
	fInitStatus = B_OK;
}

status_t BResources::InitCheck() const
{
	return fInitStatus;
}

status_t BResources::Parse(const uint8* data, size_t length)
{
	if (length < kHeaderSize || memcmp(data, kMagic, 4) != 0 || read32(data + 4) != kVersion)
		return B_BAD_DATA;
	uint64 count = read32(data + 8);
	uint64 total = read32(data + 12);
	// The set may be shorter than the memory it lies in, and bytes past total are ignored. A count
	// below 2^32 times 24 cannot overflow 64 bits; two resources need a total of at least 16 + 48
	// = 64. This also bounds the reserve below.
	if (total > length || total < kHeaderSize || count * kEntrySize > total - kHeaderSize)
		return B_BAD_DATA;

	// Items gather in a local list, so an error halfway leaves fItems as it was.
	std::vector<Item> items;
	items.reserve(size_t(count));
	for (uint64 i = 0; i < count; i++) {
		const uint8* entry = data + kHeaderSize + i * kEntrySize;
		uint64 dataOffset = read32(entry + 8);
		uint64 dataSize = read32(entry + 12);
		uint64 nameOffset = read32(entry + 16);
		uint64 nameLength = read32(entry + 20);
		// Data may start exactly at total when it is empty, but a name needs room for its zero
		// byte. With total 100 and nameOffset 90 the longest name is 9 bytes, its zero at offset
		// 99.
		if (dataOffset > total || dataSize > total - dataOffset || nameOffset >= total
			|| nameLength > total - nameOffset - 1 || data[nameOffset + nameLength] != 0)
			return B_BAD_DATA;
		const char* name = reinterpret_cast<const char*>(data + nameOffset);
		// The zero byte checked above stops strlen inside the set. A smaller result means a zero
		// within the name, which would cut it short for users of the C string.
		if (strlen(name) != nameLength)
			return B_BAD_DATA;

		Item item;
		item.type = read32(entry);
		item.id = int32(read32(entry + 4));
		// Type and id must be unique, so that FindItem can stop at its first match.
		for (const Item& other : items) {
			if (other.type == item.type && other.id == item.id)
				return B_BAD_DATA;
		}
		item.name.assign(name, size_t(nameLength));
		item.data.assign(data + dataOffset, data + dataOffset + dataSize);
		items.push_back(std::move(item));
	}
	fItems = std::move(items);
	return B_OK;
}

int32 BResources::CountResources() const
{
	return int32(fItems.size());
}

bool BResources::GetResourceInfo(int32 byIndex, type_code* typeFound, int32* idFound,
	const char** nameFound, size_t* lengthFound) const
{
	// On false the output arguments are left untouched, here and in the other overloads.
	if (byIndex < 0 || size_t(byIndex) >= fItems.size())
		return false;
	const Item& item = fItems[size_t(byIndex)];
	if (typeFound != nullptr)
		*typeFound = item.type;
	if (idFound != nullptr)
		*idFound = item.id;
	if (nameFound != nullptr)
		*nameFound = item.name.c_str();
	if (lengthFound != nullptr)
		*lengthFound = item.data.size();
	return true;
}

bool BResources::GetResourceInfo(type_code byType, int32 andIndex, int32* idFound,
	const char** nameFound, size_t* lengthFound) const
{
	if (andIndex < 0)
		return false;
	// Counts just the items of the wanted type. With types A, B, A, index 1 of A is the third
	// item.
	int32 index = 0;
	for (const Item& item : fItems) {
		if (item.type != byType)
			continue;
		if (index++ == andIndex) {
			if (idFound != nullptr)
				*idFound = item.id;
			if (nameFound != nullptr)
				*nameFound = item.name.c_str();
			if (lengthFound != nullptr)
				*lengthFound = item.data.size();
			return true;
		}
	}
	return false;
}

bool BResources::GetResourceInfo(type_code byType, int32 andId, const char** nameFound,
	size_t* lengthFound) const
{
	const Item* item = FindItem(byType, andId);
	if (item == nullptr)
		return false;
	if (nameFound != nullptr)
		*nameFound = item->name.c_str();
	if (lengthFound != nullptr)
		*lengthFound = item->data.size();
	return true;
}

bool BResources::GetResourceInfo(type_code byType, const char* andName, int32* idFound,
	size_t* lengthFound) const
{
	const Item* item = FindItem(byType, andName);
	if (item == nullptr)
		return false;
	if (idFound != nullptr)
		*idFound = item->id;
	if (lengthFound != nullptr)
		*lengthFound = item->data.size();
	return true;
}

bool BResources::HasResource(type_code type, int32 id) const
{
	return FindItem(type, id) != nullptr;
}

bool BResources::HasResource(type_code type, const char* name) const
{
	return FindItem(type, name) != nullptr;
}

const void* BResources::LoadResource(type_code type, int32 id, size_t* outSize) const
{
	const Item* item = FindItem(type, id);
	// A missing resource gives null and size 0, an empty one a non-null pointer and size 0, so
	// callers must test the pointer to tell them apart.
	if (outSize != nullptr)
		*outSize = item != nullptr ? item->data.size() : 0;
	return item != nullptr ? DataOf(*item) : nullptr;
}

const void* BResources::LoadResource(type_code type, const char* name, size_t* outSize) const
{
	const Item* item = FindItem(type, name);
	if (outSize != nullptr)
		*outSize = item != nullptr ? item->data.size() : 0;
	return item != nullptr ? DataOf(*item) : nullptr;
}

status_t BResources::AddResource(type_code type, int32 id, const void* data, size_t length,
	const char* name)
{
	if (data == nullptr && length > 0)
		return B_BAD_VALUE;
	// Sizes are stored in 32-bit fields; a single item may have at most 2147483647 bytes.
	if (length > UINT32_MAX / 2)
		return B_NO_MEMORY;
	const uint8* bytes = static_cast<const uint8*>(data);
	for (Item& item : fItems) {
		// Replacing in place keeps the item's index and leaves one item per type and id.
		if (item.type == type && item.id == id) {
			item.name = name != nullptr ? name : "";
			item.data.assign(bytes, bytes + length);
			return B_OK;
		}
	}
	Item item{type, id, name != nullptr ? name : "", std::vector<uint8>(bytes, bytes + length)};
	fItems.push_back(std::move(item));
	return B_OK;
}

status_t BResources::RemoveResource(type_code type, int32 id)
{
	for (auto it = fItems.begin(); it != fItems.end(); ++it) {
		if (it->type == type && it->id == id) {
			// Later items move down by one, so their indexes change and pointers handed out
			// earlier must not be used again.
			fItems.erase(it);
			return B_OK;
		}
	}
	return B_ENTRY_NOT_FOUND;
}

std::vector<uint8> BResources::Flatten() const
{
	// One item named "ab" with 5 bytes of data takes 16 + 24 + 3 + 5 = 48 bytes: its name starts
	// at 40 and its data at 43.
	size_t size = kHeaderSize + fItems.size() * kEntrySize;
	for (const Item& item : fItems)
		size += item.name.size() + 1 + item.data.size();

	std::vector<uint8> out(size, 0);
	memcpy(out.data(), kMagic, 4);
	write32(out, 4, kVersion);
	write32(out, 8, uint32(fItems.size()));
	write32(out, 12, uint32(size));

	// Two cursors run through the name area and the data area while the table is filled. Adding up
	// all names first gives the start of the data.
	size_t names = kHeaderSize + fItems.size() * kEntrySize;
	size_t datas = names;
	for (const Item& item : fItems)
		datas += item.name.size() + 1;
	for (size_t i = 0; i < fItems.size(); i++) {
		const Item& item = fItems[i];
		size_t entry = kHeaderSize + i * kEntrySize;
		write32(out, entry, item.type);
		write32(out, entry + 4, uint32(item.id));
		write32(out, entry + 8, uint32(datas));
		write32(out, entry + 12, uint32(item.data.size()));
		write32(out, entry + 16, uint32(names));
		write32(out, entry + 20, uint32(item.name.size()));
		// The copied length includes the zero byte that Parse insists on, also for an empty name.
		memcpy(out.data() + names, item.name.c_str(), item.name.size() + 1);
		names += item.name.size() + 1;
		// An empty vector may have a null data(), which must not be passed to memcpy. The entry
		// still records the current offset, which for a last empty item equals the total size.
		if (!item.data.empty())
			memcpy(out.data() + datas, item.data.data(), item.data.size());
		datas += item.data.size();
	}
	return out;
}

status_t BResources::WriteTo(const char* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	std::vector<uint8> flat = Flatten();
	// A failed write never leaves a half-written set in the old one's place.
	BSafeFile file(path);
	if (file.InitCheck() != B_OK)
		return file.InitCheck();
	// WriteAt writes everything or returns a negative status. On the early return the destructor
	// of file discards the temporary, so the old file stays.
	ssize_t written = file.WriteAt(0, flat.data(), flat.size());
	if (written < 0)
		return status_t(written);
	return file.Commit();
}

// An empty resource still exists: it must not look like a missing one.
const void* BResources::DataOf(const Item& item)
{
	// Gives empty items a valid address. It is shared by all of them, and the reported size of 0
	// says that no byte may be read.
	static const uint8 kNothing = 0;
	return item.data.empty() ? &kNothing : item.data.data();
}

const BResources::Item* BResources::FindItem(type_code type, int32 id) const
{
	for (const Item& item : fItems) {
		if (item.type == type && item.id == id)
			return &item;
	}
	return nullptr;
}

const BResources::Item* BResources::FindItem(type_code type, const char* name) const
{
	if (name == nullptr)
		return nullptr;
	// Names need not be unique: the first match in set order wins, and "" finds the first unnamed
	// item of the type.
	for (const Item& item : fItems) {
		if (item.type == type && item.name == name)
			return &item;
	}
	return nullptr;
}
