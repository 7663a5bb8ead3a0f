/*
 * Keeps a message as a command code plus a list of named fields, where a field holds one or more
 * items of a single type as raw bytes. The typed methods turn a C++ value into bytes or back and
 * leave the checks on name, type, index and size to _Add(), _Find() and _Replace(), which answer
 * with a status code. A field is created together with its first item and goes away with its last
 * one, and adding to an existing name extends that field. Entry refs and nested messages are
 * stored flattened. Raw data and strings are handed out as pointers into the message, so they are
 * good only until it is changed or destroyed. These methods take no lock.
 */
#include <Message.h>

#include "MessageData.h"

#include <DataIO.h>
#include <Entry.h>
#include <Messenger.h>

#include <bit>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace lumo::message {

// Returns the exact byte count an item of this type must have, or 0 when the type sets no size of
// its own, as for strings, refs, nested messages and types not listed. AddData() and ReplaceData()
// skip their size check on 0. The numbers must match what the typed methods store: a point is two
// floats (8), a rect four (16), a messenger two int32s (8).
size_t fixed_type_size(type_code type)
{
	switch (type) {
		case B_INT8_TYPE:
		case B_UINT8_TYPE:
		case B_CHAR_TYPE:
		case B_BOOL_TYPE:
			return 1;
		case B_INT16_TYPE:
		case B_UINT16_TYPE:
			return 2;
		case B_INT32_TYPE:
		case B_UINT32_TYPE:
		case B_FLOAT_TYPE:
		case B_RGB_COLOR_TYPE:
			return 4;
		case B_INT64_TYPE:
		case B_UINT64_TYPE:
		case B_DOUBLE_TYPE:
		case B_OFF_T_TYPE:
		case B_TIME_TYPE:
		case B_SIZE_T_TYPE:
		case B_SSIZE_T_TYPE:
		// Pointers are widened to 64 bits before they are stored, so the size is 8 whatever the
		// pointer size of the machine.
		case B_POINTER_TYPE:
		case B_MESSENGER_TYPE:
		case B_POINT_TYPE:
			return 8;
		case B_RECT_TYPE:
			return 16;
		default:
			return 0;
	}
}

// Appends the four bytes as they lie in memory, so the result is in the machine's own byte order.
void put32(std::string& out, uint32 value)
{
	out.append(reinterpret_cast<const char*>(&value), 4);
}

void put64(std::string& out, uint64 value)
{
	out.append(reinterpret_cast<const char*>(&value), 8);
}



// Layout: device (8 bytes), directory (8), name length (4), name, path length (4), path, without
// terminators. A ref named "a.txt" with directory path "/tmp" takes 8 + 8 + 4 + 5 + 4 + 4 = 33
// bytes. unflatten_ref() reads the same order, so the two must change together.
std::string flatten_ref(const entry_ref& ref)
{
	std::string out;
	put64(out, static_cast<uint64>(ref.device));
	put64(out, static_cast<uint64>(ref.directory));
	// A null name is written as length 0, the same as an empty one; both come back as null.
	size_t nameLength = ref.name != nullptr ? strlen(ref.name) : 0;
	put32(out, static_cast<uint32>(nameLength));
	out.append(ref.name != nullptr ? ref.name : "", nameLength);
	put32(out, static_cast<uint32>(ref.directory_path.size()));
	out.append(ref.directory_path);
	return out;
}

// Checks the bytes completely before writing to ref, so a failure leaves ref as it was. With a
// null ref it only validates, which is how AddData() uses it.
bool unflatten_ref(const char* data, size_t size, entry_ref* ref)
{
	Reader reader(data, size);
	uint64 device;
	uint64 directory;
	uint32 nameLength;
	const char* name;
	uint32 pathLength;
	const char* path;
	// The order of the reads matters: each length must have been read before it is used to take
	// the text behind it, and the chain stops at the first failure. Bytes left over at the end
	// make the data invalid too.
	if (!reader.Read64(&device) || !reader.Read64(&directory) || !reader.Read32(&nameLength)
		|| !reader.Take(nameLength, &name) || !reader.Read32(&pathLength)
		|| !reader.Take(pathLength, &path) || reader.Remaining() != 0)
		return false;
	// The name is passed on as a C string, which an embedded NUL would cut short without notice.
	if (memchr(name, '\0', nameLength) != nullptr || memchr(path, '\0', pathLength) != nullptr)
		return false;
	if (ref != nullptr) {
		ref->device = static_cast<dev_t>(device);
		ref->directory = static_cast<ino_t>(directory);
		// The name in the data has no terminator, so it is copied into a string to get one for
		// set_name().
		std::string nameString(name, nameLength);
		ref->set_name(nameLength > 0 ? nameString.c_str() : nullptr);
		ref->directory_path.assign(path, pathLength);
	}
	return true;
}

} // namespace lumo::message

using lumo::message::Field;
using lumo::message::Reader;
using lumo::message::fixed_type_size;
using lumo::message::flatten_ref;
using lumo::message::put32;
using lumo::message::put64;
using lumo::message::unflatten_ref;

BMessage::BMessage()
	: fData(std::make_unique<Data>())
{
}

BMessage::BMessage(uint32 command)
	: what(command),
	  fData(std::make_unique<Data>())
{
}

// Copies the Data itself instead of sharing it, so later changes to one message do not show in the
// other. The drop state is copied along with the fields.
BMessage::BMessage(const BMessage& other)
	: what(other.what),
	  fData(std::make_unique<Data>(*other.fData))
{
}

// Overwrites the existing Data in place. Pointers found in this message before the assignment must
// not be used after it.
BMessage& BMessage::operator=(const BMessage& other)
{
	if (this != &other) {
		what = other.what;
		*fData = *other.fData;
	}
	return *this;
}

// Defaulted at a point where Data is a complete type, which the unique_ptr needs in order to
// delete it.
BMessage::~BMessage() = default;

// Walks the fields in stored order and picks the index-th one among those of the given type;
// B_ANY_TYPE matches them all. The returned name points into the field, so it does not survive a
// rename or removal.
status_t BMessage::GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
	int32* countFound) const
{
	int32 seen = 0;
	for (Field& field : fData->fields) {
		if (type != B_ANY_TYPE && field.type != type)
			continue;
		// Compares the count before the increment: for index 1 the first match has seen == 0 and
		// is skipped, the second has seen == 1 and is taken.
		if (seen++ != index)
			continue;
		if (nameFound != nullptr)
			*nameFound = field.name.data();
		if (typeFound != nullptr)
			*typeFound = field.type;
		if (countFound != nullptr)
			*countFound = static_cast<int32>(field.items.size());
		return B_OK;
	}
	// Tells two failures apart. With two int32 fields, index 2 ends with seen == 2 and gives
	// B_BAD_INDEX; asking for a type that no field has leaves seen at 0 and gives B_BAD_TYPE,
	// unless the index was negative.
	if (index < 0 || seen > 0)
		return B_BAD_INDEX;
	return B_BAD_TYPE;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	Field* field = fData->Find(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (countFound != nullptr)
		*countFound = static_cast<int32>(field->items.size());
	return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	Field* field = fData->Find(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (typeFound != nullptr)
		*typeFound = field->type;
	// This is the flag the field was created with; later additions under the same name do not
	// alter it.
	if (fixedSize != nullptr)
		*fixedSize = field->fixed;
	return B_OK;
}

// Counts fields, not items: a name with three values counts once.
int32 BMessage::CountNames(type_code type) const
{
	int32 count = 0;
	for (const Field& field : fData->fields) {
		if (type == B_ANY_TYPE || field.type == type)
			count++;
	}
	return count;
}

bool BMessage::IsEmpty() const
{
	// Only fields count here; a message with just a command code is empty.
	return fData->fields.empty();
}

bool BMessage::IsSystem() const
{
	// Tests the top byte of the code: 0x5F414243 >> 24 is 0x5F, which is '_'.
	return (what >> 24) == '_';
}

// Leaves the command code alone, and clears the dropped flag but not the stored drop points.
status_t BMessage::MakeEmpty()
{
	fData->fields.clear();
	fData->dropped = false;
	return B_OK;
}

// Changes the name in place, so the field keeps its position and items. The new name must be free,
// otherwise two fields would share it and a search by name could reach only one of them.
status_t BMessage::Rename(const char* oldName, const char* newName)
{
	if (oldName == nullptr || newName == nullptr || newName[0] == '\0'
		|| strlen(newName) > B_FIELD_NAME_LENGTH)
		return B_BAD_VALUE;
	Field* field = fData->Find(oldName);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	// Must come before the B_NAME_IN_USE test, which would find the field itself. It comes after
	// the lookup so that a missing field is still reported.
	if (strcmp(oldName, newName) == 0)
		return B_OK;
	if (fData->Find(newName) != nullptr)
		return B_NAME_IN_USE;
	field->name = newName;
	return B_OK;
}

bool BMessage::WasDropped() const
{
	return fData->dropped;
}

// Returns the stored point without looking at the dropped flag; the values mean something only
// while WasDropped() is true.
BPoint BMessage::DropPoint(BPoint* offset) const
{
	if (offset != nullptr)
		*offset = fData->dropOffset;
	return fData->dropPoint;
}

void BMessage::SetDropped(BPoint dropPoint, BPoint offset)
{
	fData->dropped = true;
	fData->dropPoint = dropPoint;
	fData->dropOffset = offset;
}

// #pragma mark - the generic field operations

status_t BMessage::_Add(const char* name, type_code type, const void* data, ssize_t size,
	bool fixed)
{
	// The name may be up to B_FIELD_NAME_LENGTH bytes long, not counting its terminator. Null data
	// is accepted only with size 0.
	if (name == nullptr || name[0] == '\0' || strlen(name) > B_FIELD_NAME_LENGTH || size < 0
		|| (data == nullptr && size > 0) || size > INT32_MAX)
		return B_BAD_VALUE;
	Field* field = fData->Find(name);
	if (field != nullptr) {
		// All items of a field share one type, so adding a string to an int32 field fails and
		// leaves the field unchanged.
		if (field->type != type)
			return B_BAD_TYPE;
		// In a fixed-size field the first item sets the size for the rest: after a 12-byte item, a
		// 16-byte one is refused. Reading items[0] relies on a field never being left without
		// items.
		if (field->fixed && static_cast<size_t>(size) != field->items[0].size())
			return B_BAD_VALUE;
	} else {
		// The fixed argument takes effect only here. The field is still empty at this point, and
		// the item added below completes it.
		fData->fields.push_back({name, type, fixed, {}});
		field = &fData->fields.back();
	}
	field->items.emplace_back(static_cast<const char*>(data), size);
	return B_OK;
}

status_t BMessage::_Find(const char* name, type_code type, int32 index, const void** data,
	ssize_t* size) const
{
	// The checks run from name to type to index, so the status names the first thing that did not
	// match. Both output pointers are optional; the Has methods pass null for both and use only
	// the status.
	if (name == nullptr)
		return B_BAD_VALUE;
	Field* field = fData->Find(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || index >= static_cast<int32>(field->items.size()))
		return B_BAD_INDEX;
	// Nothing is copied: data points at the bytes held by the message. A caller that needs them
	// longer has to copy them.
	const std::string& item = field->items[index];
	if (data != nullptr)
		*data = item.data();
	if (size != nullptr)
		*size = static_cast<ssize_t>(item.size());
	return B_OK;
}

status_t BMessage::_Replace(const char* name, type_code type, int32 index, const void* data,
	ssize_t size)
{
	if (name == nullptr || size < 0 || (data == nullptr && size > 0))
		return B_BAD_VALUE;
	Field* field = fData->Find(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	// The type must match exactly; unlike in _Find(), B_ANY_TYPE is no wildcard here.
	if (field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || index >= static_cast<int32>(field->items.size()))
		return B_BAD_INDEX;
	// A fixed-size item keeps its size, while items of other fields may grow or shrink.
	if (field->fixed && static_cast<size_t>(size) != field->items[index].size())
		return B_BAD_VALUE;
	field->items[index].assign(static_cast<const char*>(data), size);
	return B_OK;
}

// Takes raw bytes from the caller, so it checks them against the type before storing them; the
// typed Find methods later read the items without such checks. The last parameter is ignored.
status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	bool isFixedSize, int32)
{
	size_t typeSize = fixed_type_size(type);
	// A negative numBytes becomes a huge unsigned value in the cast and fails this comparison as
	// well.
	if (typeSize != 0 && static_cast<size_t>(numBytes) != typeSize)
		return B_BAD_VALUE;
	// The size must include the terminator: "hi" is passed as 3 bytes. FindString() hands the item
	// out as a C string and depends on that NUL. Testing numBytes first keeps the index from going
	// below 0.
	if (type == B_STRING_TYPE
		&& (numBytes <= 0 || static_cast<const char*>(data)[numBytes - 1] != '\0'))
		return B_BAD_VALUE;
	if (type == B_REF_TYPE && (data == nullptr || !unflatten_ref(static_cast<const char*>(data),
											  numBytes, nullptr)))
		return B_BAD_VALUE;
	if (type == B_MESSAGE_TYPE) {
		// Unflattened only as a trial; the temporary is thrown away and the original bytes are
		// stored.
		BMessage nested;
		if (data == nullptr || nested.Unflatten(static_cast<const char*>(data), numBytes) != B_OK)
			return B_BAD_VALUE;
	}
	// A bool is one byte, as the size check above has already made sure, and only 0 and 1 are
	// accepted.
	if (type == B_BOOL_TYPE && static_cast<const uint8*>(data)[0] > 1)
		return B_BAD_VALUE;
	return _Add(name, type, data, numBytes, isFixedSize);
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
	ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
	ssize_t* numBytes) const
{
	return _Find(name, type, index, data, numBytes);
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data,
	ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
	ssize_t numBytes)
{
	// Compares the size with the type; _Replace() then compares it with the item being replaced
	// when the field is fixed-size.
	size_t typeSize = fixed_type_size(type);
	if (typeSize != 0 && static_cast<size_t>(numBytes) != typeSize)
		return B_BAD_VALUE;
	return _Replace(name, type, index, data, numBytes);
}

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	return _Find(name, type, index, nullptr, nullptr) == B_OK;
}

status_t BMessage::RemoveData(const char* name, int32 index)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	Field* field = fData->Find(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (index < 0 || index >= static_cast<int32>(field->items.size()))
		return B_BAD_INDEX;
	// Later items move down by one: removing index 0 from 5, 6, 7 puts 6 at index 0. A loop that
	// removes several items should run from the highest index down.
	field->items.erase(field->items.begin() + index);
	// The name goes with its last item, which keeps the rule that _Add() depends on when it reads
	// items[0].
	if (field->items.empty())
		return RemoveName(name);
	return B_OK;
}

status_t BMessage::RemoveName(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	auto& fields = fData->fields;
	for (auto it = fields.begin(); it != fields.end(); ++it) {
		if (it->name == name) {
			// Returns at once because erasing invalidates the iterator. The name argument may also
			// point into the erased field, as one from GetInfo() does, so it must not be read
			// again.
			fields.erase(it);
			return B_OK;
		}
	}
	return B_NAME_NOT_FOUND;
}

// #pragma mark - typed accessors

#define LUMO_SCALAR_ACCESSORS(Name, CType, TypeCode)                                          \
	status_t BMessage::Add##Name(const char* name, CType value)                                 \
	{                                                                                          \
		return _Add(name, TypeCode, &value, sizeof(CType), true);                              \
	}                                                                                          \
	status_t BMessage::Find##Name(const char* name, CType* value) const                        \
	{                                                                                          \
		return Find##Name(name, 0, value);                                                     \
	}                                                                                          \
	status_t BMessage::Find##Name(const char* name, int32 index, CType* value) const           \
	{                                                                                          \
		const void* data;                                                                      \
		status_t status = _Find(name, TypeCode, index, &data, nullptr);                        \
		if (status == B_OK && value != nullptr)                                                \
			memcpy(value, data, sizeof(CType));                                                \
		return status;                                                                         \
	}

// Defines two overloads per type; the one without an index replaces item 0. Neither adds a field:
// a missing name gives B_NAME_NOT_FOUND.
#define LUMO_REPLACE_ACCESSORS(Name, CType, TypeCode)                                         \
	status_t BMessage::Replace##Name(const char* name, CType value)                             \
	{                                                                                          \
		return _Replace(name, TypeCode, 0, &value, sizeof(CType));                             \
	}                                                                                          \
	status_t BMessage::Replace##Name(const char* name, int32 index, CType value)                \
	{                                                                                          \
		return _Replace(name, TypeCode, index, &value, sizeof(CType));                         \
	}

#define LUMO_HAS_ACCESSOR(Name, TypeCode)                                                     \
	bool BMessage::Has##Name(const char* name, int32 index) const                              \
	{                                                                                          \
		return _Find(name, TypeCode, index, nullptr, nullptr) == B_OK;                         \
	}

// The C type and the type code in a line must agree in size, since the Find methods copy
// sizeof(CType) bytes out of the item. Types are not converted: a value stored with AddInt32()
// gives B_BAD_TYPE from FindInt64(). Types whose stored form differs from the C++ value have
// handwritten methods below.
LUMO_SCALAR_ACCESSORS(Int8, int8, B_INT8_TYPE)
LUMO_SCALAR_ACCESSORS(UInt8, uint8, B_UINT8_TYPE)
LUMO_SCALAR_ACCESSORS(Int16, int16, B_INT16_TYPE)
LUMO_SCALAR_ACCESSORS(UInt16, uint16, B_UINT16_TYPE)
LUMO_SCALAR_ACCESSORS(Int32, int32, B_INT32_TYPE)
LUMO_SCALAR_ACCESSORS(UInt32, uint32, B_UINT32_TYPE)
LUMO_SCALAR_ACCESSORS(Int64, int64, B_INT64_TYPE)
LUMO_SCALAR_ACCESSORS(UInt64, uint64, B_UINT64_TYPE)
LUMO_SCALAR_ACCESSORS(Float, float, B_FLOAT_TYPE)
LUMO_SCALAR_ACCESSORS(Double, double, B_DOUBLE_TYPE)

LUMO_REPLACE_ACCESSORS(Int8, int8, B_INT8_TYPE)
LUMO_REPLACE_ACCESSORS(Int16, int16, B_INT16_TYPE)
LUMO_REPLACE_ACCESSORS(Int32, int32, B_INT32_TYPE)
LUMO_REPLACE_ACCESSORS(UInt32, uint32, B_UINT32_TYPE)
LUMO_REPLACE_ACCESSORS(Int64, int64, B_INT64_TYPE)
LUMO_REPLACE_ACCESSORS(Float, float, B_FLOAT_TYPE)
LUMO_REPLACE_ACCESSORS(Double, double, B_DOUBLE_TYPE)

LUMO_HAS_ACCESSOR(Rect, B_RECT_TYPE)
LUMO_HAS_ACCESSOR(Point, B_POINT_TYPE)
LUMO_HAS_ACCESSOR(String, B_STRING_TYPE)
LUMO_HAS_ACCESSOR(Int8, B_INT8_TYPE)
LUMO_HAS_ACCESSOR(Int16, B_INT16_TYPE)
LUMO_HAS_ACCESSOR(Int32, B_INT32_TYPE)
LUMO_HAS_ACCESSOR(Int64, B_INT64_TYPE)
LUMO_HAS_ACCESSOR(Bool, B_BOOL_TYPE)
LUMO_HAS_ACCESSOR(Float, B_FLOAT_TYPE)
LUMO_HAS_ACCESSOR(Double, B_DOUBLE_TYPE)
LUMO_HAS_ACCESSOR(Pointer, B_POINTER_TYPE)
LUMO_HAS_ACCESSOR(Messenger, B_MESSENGER_TYPE)
LUMO_HAS_ACCESSOR(Ref, B_REF_TYPE)
LUMO_HAS_ACCESSOR(Message, B_MESSAGE_TYPE)

status_t BMessage::AddBool(const char* name, bool value)
{
	// Stored as one byte of 0 or 1, so the item does not depend on how the compiler represents
	// bool.
	uint8 byte = value ? 1 : 0;
	return _Add(name, B_BOOL_TYPE, &byte, 1, true);
}

status_t BMessage::FindBool(const char* name, bool* value) const
{
	return FindBool(name, 0, value);
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
	const void* data;
	status_t status = _Find(name, B_BOOL_TYPE, index, &data, nullptr);
	if (status == B_OK && value != nullptr)
		*value = *static_cast<const uint8*>(data) != 0;
	return status;
}

status_t BMessage::ReplaceBool(const char* name, bool value)
{
	return ReplaceBool(name, 0, value);
}

status_t BMessage::ReplaceBool(const char* name, int32 index, bool value)
{
	uint8 byte = value ? 1 : 0;
	return _Replace(name, B_BOOL_TYPE, index, &byte, 1);
}

status_t BMessage::AddPoint(const char* name, BPoint point)
{
	// The order is x, then y; FindPoint() and ReplacePoint() rely on it.
	float v[2] = {point.x, point.y};
	return _Add(name, B_POINT_TYPE, v, sizeof(v), true);
}

status_t BMessage::FindPoint(const char* name, BPoint* point) const
{
	return FindPoint(name, 0, point);
}

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* point) const
{
	const void* data;
	status_t status = _Find(name, B_POINT_TYPE, index, &data, nullptr);
	if (status == B_OK && point != nullptr) {
		float v[2];
		// Copied with memcpy because the item is a plain byte buffer, with no promise of being
		// aligned for float.
		memcpy(v, data, sizeof(v));
		*point = BPoint(v[0], v[1]);
	}
	return status;
}

status_t BMessage::ReplacePoint(const char* name, BPoint point)
{
	return ReplacePoint(name, 0, point);
}

status_t BMessage::ReplacePoint(const char* name, int32 index, BPoint point)
{
	float v[2] = {point.x, point.y};
	return _Replace(name, B_POINT_TYPE, index, v, sizeof(v));
}

status_t BMessage::AddRect(const char* name, BRect rect)
{
	// Stored as left, top, right, bottom, the order in which FindRect() passes them to the BRect
	// constructor.
	float v[4] = {rect.left, rect.top, rect.right, rect.bottom};
	return _Add(name, B_RECT_TYPE, v, sizeof(v), true);
}

status_t BMessage::FindRect(const char* name, BRect* rect) const
{
	return FindRect(name, 0, rect);
}

status_t BMessage::FindRect(const char* name, int32 index, BRect* rect) const
{
	const void* data;
	status_t status = _Find(name, B_RECT_TYPE, index, &data, nullptr);
	if (status == B_OK && rect != nullptr) {
		float v[4];
		memcpy(v, data, sizeof(v));
		*rect = BRect(v[0], v[1], v[2], v[3]);
	}
	return status;
}

status_t BMessage::ReplaceRect(const char* name, BRect rect)
{
	return ReplaceRect(name, 0, rect);
}

status_t BMessage::ReplaceRect(const char* name, int32 index, BRect rect)
{
	float v[4] = {rect.left, rect.top, rect.right, rect.bottom};
	return _Replace(name, B_RECT_TYPE, index, v, sizeof(v));
}

status_t BMessage::AddString(const char* name, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	// The + 1 stores the terminator too, so an empty string is an item of 1 byte. The field is not
	// fixed-size, as its strings may differ in length.
	return _Add(name, B_STRING_TYPE, string, strlen(string) + 1, false);
}

status_t BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
	const void* data;
	status_t status = _Find(name, B_STRING_TYPE, index, &data, nullptr);
	// The caller gets the message's own bytes and must not free them.
	if (status == B_OK && string != nullptr)
		*string = static_cast<const char*>(data);
	return status;
}

status_t BMessage::ReplaceString(const char* name, const char* string)
{
	return ReplaceString(name, 0, string);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	// A pointer obtained earlier from FindString() for this item must not be used after the
	// replacement.
	return _Replace(name, B_STRING_TYPE, index, string, strlen(string) + 1);
}

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
	// Only the address is stored. The object behind it is neither copied nor owned, so the sender
	// has to keep it alive until the receiver is done with it.
	uint64 value = reinterpret_cast<uintptr_t>(pointer);
	return _Add(name, B_POINTER_TYPE, &value, 8, true);
}

status_t BMessage::FindPointer(const char* name, void** pointer) const
{
	return FindPointer(name, 0, pointer);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
	const void* data;
	status_t status = _Find(name, B_POINTER_TYPE, index, &data, nullptr);
	if (status == B_OK && pointer != nullptr) {
		uint64 value;
		memcpy(&value, data, 8);
		*pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
	}
	return status;
}

status_t BMessage::ReplacePointer(const char* name, const void* pointer)
{
	return ReplacePointer(name, 0, pointer);
}

status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
	uint64 value = reinterpret_cast<uintptr_t>(pointer);
	return _Replace(name, B_POINTER_TYPE, index, &value, 8);
}

status_t BMessage::AddMessenger(const char* name, BMessenger messenger)
{
	// Stores the looper's ID and then the handler's token, no pointer to either, so the item may
	// outlive both. FindMessenger() passes them to SetTo() in the same order.
	int32 v[2] = {messenger.LooperID(), messenger.HandlerToken()};
	return _Add(name, B_MESSENGER_TYPE, v, sizeof(v), true);
}

status_t BMessage::FindMessenger(const char* name, BMessenger* messenger) const
{
	return FindMessenger(name, 0, messenger);
}

status_t BMessage::FindMessenger(const char* name, int32 index, BMessenger* messenger) const
{
	const void* data;
	status_t status = _Find(name, B_MESSENGER_TYPE, index, &data, nullptr);
	if (status == B_OK && messenger != nullptr) {
		int32 v[2];
		memcpy(v, data, sizeof(v));
		messenger->SetTo(v[0], v[1]);
	}
	return status;
}

status_t BMessage::ReplaceMessenger(const char* name, BMessenger messenger)
{
	return ReplaceMessenger(name, 0, messenger);
}

status_t BMessage::ReplaceMessenger(const char* name, int32 index, BMessenger messenger)
{
	int32 v[2] = {messenger.LooperID(), messenger.HandlerToken()};
	return _Replace(name, B_MESSENGER_TYPE, index, v, sizeof(v));
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	// The ref is copied into the flat string, so the caller may change or free it afterwards.
	// Names vary in length, hence the field is not fixed-size.
	std::string flat = flatten_ref(*ref);
	return _Add(name, B_REF_TYPE, flat.data(), flat.size(), false);
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const
{
	return FindRef(name, 0, ref);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	const void* data;
	ssize_t size;
	status_t status = _Find(name, B_REF_TYPE, index, &data, &size);
	if (status == B_OK && ref != nullptr)
		unflatten_ref(static_cast<const char*>(data), size, ref);
	return status;
}

status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref)
{
	return ReplaceRef(name, 0, ref);
}

status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	std::string flat = flatten_ref(*ref);
	return _Replace(name, B_REF_TYPE, index, flat.data(), flat.size());
}

status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	// The buffer is made exactly as large as the flattened message before it is filled. The item
	// is a snapshot: later changes to the given message do not reach it.
	std::string flat(message->FlattenedSize(), '\0');
	message->Flatten(flat.data(), flat.size());
	return _Add(name, B_MESSAGE_TYPE, flat.data(), flat.size(), false);
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const
{
	return FindMessage(name, 0, message);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
	const void* data;
	ssize_t size;
	status_t status = _Find(name, B_MESSAGE_TYPE, index, &data, &size);
	// The status of the unflattening replaces that of the lookup, so the call can fail even though
	// the item exists. A null message only asks whether it exists.
	if (status == B_OK && message != nullptr)
		status = message->Unflatten(static_cast<const char*>(data), size);
	return status;
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
	return ReplaceMessage(name, 0, message);
}

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	// Flattened anew; the replacement may differ in size from the old item, since AddMessage()
	// creates fields that are not fixed-size.
	std::string flat(message->FlattenedSize(), '\0');
	message->Flatten(flat.data(), flat.size());
	return _Replace(name, B_MESSAGE_TYPE, index, flat.data(), flat.size());
}

// Returns item 0 or the default. Any failure gives the default, so a missing name and a field of
// another type, such as an int64, look the same to the caller; use FindInt32() to tell them apart.
int32 BMessage::GetInt32(const char* name, int32 defaultValue) const
{
	// Left uninitialized on purpose of the lookup: it is read only after B_OK, when FindInt32()
	// has filled it.
	int32 value;
	return FindInt32(name, &value) == B_OK ? value : defaultValue;
}

int64 BMessage::GetInt64(const char* name, int64 defaultValue) const
{
	int64 value;
	return FindInt64(name, &value) == B_OK ? value : defaultValue;
}

bool BMessage::GetBool(const char* name, bool defaultValue) const
{
	bool value;
	return FindBool(name, &value) == B_OK ? value : defaultValue;
}

float BMessage::GetFloat(const char* name, float defaultValue) const
{
	float value;
	return FindFloat(name, &value) == B_OK ? value : defaultValue;
}

// Returns either a pointer into the message or the default pointer itself, which may be null. The
// caller owns neither, and the first is good only as long as the item stays unchanged.
const char* BMessage::GetString(const char* name, const char* defaultValue) const
{
	const char* value;
	return FindString(name, &value) == B_OK ? value : defaultValue;
}
