#ifndef LUMO_MESSAGE_H
#define LUMO_MESSAGE_H

// BMessage: a command code (`what`) and named fields, each of one type and
// holding one or more items.
//
// Lookups never crash on a wrong guess: a missing name is B_NAME_NOT_FOUND,
// a name of another type B_BAD_TYPE, an index past the items B_BAD_INDEX.
// Pointers that Find* hands out (strings, raw data) point into the message
// and stay valid until that field is changed or the message is emptied or
// destroyed.
//
// Flattened form (version 1). Every integer is little-endian; there is no
// padding.
//
//   offset  size  content
//   0       4     magic, the bytes 'L' 'M' 'S' '1'
//   4       4     what
//   8       4     total size in bytes, this header included
//   12      4     flags: bit 0 = the message was dropped
//   16      4     number of fields
//   20      16    only when dropped: drop point x, y, offset x, y (floats)
//   then each field:
//           4     type code
//           4     flags: bit 0 = fixed size (every item the same size)
//           4     name length n (1..255, no terminating zero stored)
//           n     name bytes
//           4     item count (at least 1)
//           then each item: 4 bytes size s, then s bytes of data
//
// Item data by type: integers, float and double in little-endian byte
// order; bool 1 byte (0 or 1); BPoint 2 floats (x, y); BRect 4 floats
// (left, top, right, bottom); string its bytes and one terminating zero;
// pointer 8 bytes; BMessenger 4 bytes looper id + 4 bytes handler token
// (meaningful within the process that flattened it); entry_ref 8 bytes
// device, 8 bytes directory inode, 4 bytes name length + name, 4 bytes
// directory path length + path; BMessage its own flattened form.
//
// Unflatten checks the magic, every size against the bytes that remain,
// the sizes that fixed types require, strings' terminating zeros and
// nested messages (to a depth of 32); anything wrong is B_BAD_DATA (or
// B_NOT_A_MESSAGE for a wrong magic) and leaves the message empty.

#include <Point.h>
#include <Rect.h>
#include <SupportDefs.h>
#include <TypeConstants.h>

#include <memory>

class BDataIO;
class BMessenger;
struct entry_ref;

#define B_FIELD_NAME_LENGTH 255
#define B_PROPERTY_NAME_LENGTH 255

class BMessage {
public:
	uint32 what = 0;

	BMessage();
	explicit BMessage(uint32 what);
	BMessage(const BMessage& other);
	BMessage& operator=(const BMessage& other);
	virtual ~BMessage();

	// Information about the fields.
	// The index-th field (in the order of adding) of `type` (B_ANY_TYPE:
	// of any type). B_BAD_TYPE when there is no field of that type at all,
	// B_BAD_INDEX when there are fewer. *nameFound points into the message.
	status_t GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
		int32* countFound = nullptr) const;
	status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
	status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
	int32 CountNames(type_code type) const;
	bool IsEmpty() const;
	bool IsSystem() const;
	status_t MakeEmpty();
	status_t Rename(const char* oldName, const char* newName);
	void PrintToStream() const;

	// Set by the display server on messages of a drag and drop.
	bool WasDropped() const;
	BPoint DropPoint(BPoint* offset = nullptr) const;
	void SetDropped(BPoint dropPoint, BPoint offset = BPoint());  // kit-internal

	// Flattening.
	ssize_t FlattenedSize() const;
	// B_BAD_VALUE when `size` is smaller than FlattenedSize().
	status_t Flatten(char* buffer, ssize_t size) const;
	// *size (when given) gets the bytes written.
	status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
	// Trusts the buffer to hold as many bytes as its header says; prefer the
	// sized form for bytes that come from outside.
	status_t Unflatten(const char* flatBuffer);
	status_t Unflatten(const char* flatBuffer, ssize_t size);
	status_t Unflatten(BDataIO* stream);

	// Adding items. A field is created with the first item; adding to an
	// existing name of another type is B_BAD_TYPE.
	status_t AddRect(const char* name, BRect rect);
	status_t AddPoint(const char* name, BPoint point);
	status_t AddString(const char* name, const char* string);
	status_t AddInt8(const char* name, int8 value);
	status_t AddUInt8(const char* name, uint8 value);
	status_t AddInt16(const char* name, int16 value);
	status_t AddUInt16(const char* name, uint16 value);
	status_t AddInt32(const char* name, int32 value);
	status_t AddUInt32(const char* name, uint32 value);
	status_t AddInt64(const char* name, int64 value);
	status_t AddUInt64(const char* name, uint64 value);
	status_t AddBool(const char* name, bool value);
	status_t AddFloat(const char* name, float value);
	status_t AddDouble(const char* name, double value);
	status_t AddPointer(const char* name, const void* pointer);
	status_t AddMessenger(const char* name, BMessenger messenger);
	status_t AddRef(const char* name, const entry_ref* ref);
	status_t AddMessage(const char* name, const BMessage* message);
	// Raw items of any type. A fixed-size field takes only items of the
	// size of its first (B_BAD_VALUE otherwise). `count` is a hint.
	status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
		bool isFixedSize = true, int32 count = 1);

	// Removing.
	status_t RemoveData(const char* name, int32 index = 0);
	status_t RemoveName(const char* name);

	// Finding. Output arguments are left alone on failure.
	status_t FindRect(const char* name, BRect* rect) const;
	status_t FindRect(const char* name, int32 index, BRect* rect) const;
	status_t FindPoint(const char* name, BPoint* point) const;
	status_t FindPoint(const char* name, int32 index, BPoint* point) const;
	status_t FindString(const char* name, const char** string) const;
	status_t FindString(const char* name, int32 index, const char** string) const;
	status_t FindInt8(const char* name, int8* value) const;
	status_t FindInt8(const char* name, int32 index, int8* value) const;
	status_t FindUInt8(const char* name, uint8* value) const;
	status_t FindUInt8(const char* name, int32 index, uint8* value) const;
	status_t FindInt16(const char* name, int16* value) const;
	status_t FindInt16(const char* name, int32 index, int16* value) const;
	status_t FindUInt16(const char* name, uint16* value) const;
	status_t FindUInt16(const char* name, int32 index, uint16* value) const;
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindUInt32(const char* name, uint32* value) const;
	status_t FindUInt32(const char* name, int32 index, uint32* value) const;
	status_t FindInt64(const char* name, int64* value) const;
	status_t FindInt64(const char* name, int32 index, int64* value) const;
	status_t FindUInt64(const char* name, uint64* value) const;
	status_t FindUInt64(const char* name, int32 index, uint64* value) const;
	status_t FindBool(const char* name, bool* value) const;
	status_t FindBool(const char* name, int32 index, bool* value) const;
	status_t FindFloat(const char* name, float* value) const;
	status_t FindFloat(const char* name, int32 index, float* value) const;
	status_t FindDouble(const char* name, double* value) const;
	status_t FindDouble(const char* name, int32 index, double* value) const;
	status_t FindPointer(const char* name, void** pointer) const;
	status_t FindPointer(const char* name, int32 index, void** pointer) const;
	status_t FindMessenger(const char* name, BMessenger* messenger) const;
	status_t FindMessenger(const char* name, int32 index, BMessenger* messenger) const;
	status_t FindRef(const char* name, entry_ref* ref) const;
	status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
	status_t FindMessage(const char* name, BMessage* message) const;
	status_t FindMessage(const char* name, int32 index, BMessage* message) const;
	// type B_ANY_TYPE matches a field of any type.
	status_t FindData(const char* name, type_code type, const void** data,
		ssize_t* numBytes) const;
	status_t FindData(const char* name, type_code type, int32 index, const void** data,
		ssize_t* numBytes) const;

	// Values with a default when the item is missing or of another type.
	int32 GetInt32(const char* name, int32 defaultValue) const;
	int64 GetInt64(const char* name, int64 defaultValue) const;
	bool GetBool(const char* name, bool defaultValue) const;
	float GetFloat(const char* name, float defaultValue) const;
	const char* GetString(const char* name, const char* defaultValue) const;

	// Replacing an existing item (B_NAME_NOT_FOUND / B_BAD_TYPE /
	// B_BAD_INDEX as for Find*).
	status_t ReplaceRect(const char* name, BRect rect);
	status_t ReplaceRect(const char* name, int32 index, BRect rect);
	status_t ReplacePoint(const char* name, BPoint point);
	status_t ReplacePoint(const char* name, int32 index, BPoint point);
	status_t ReplaceString(const char* name, const char* string);
	status_t ReplaceString(const char* name, int32 index, const char* string);
	status_t ReplaceInt8(const char* name, int8 value);
	status_t ReplaceInt8(const char* name, int32 index, int8 value);
	status_t ReplaceInt16(const char* name, int16 value);
	status_t ReplaceInt16(const char* name, int32 index, int16 value);
	status_t ReplaceInt32(const char* name, int32 value);
	status_t ReplaceInt32(const char* name, int32 index, int32 value);
	status_t ReplaceUInt32(const char* name, uint32 value);
	status_t ReplaceUInt32(const char* name, int32 index, uint32 value);
	status_t ReplaceInt64(const char* name, int64 value);
	status_t ReplaceInt64(const char* name, int32 index, int64 value);
	status_t ReplaceBool(const char* name, bool value);
	status_t ReplaceBool(const char* name, int32 index, bool value);
	status_t ReplaceFloat(const char* name, float value);
	status_t ReplaceFloat(const char* name, int32 index, float value);
	status_t ReplaceDouble(const char* name, double value);
	status_t ReplaceDouble(const char* name, int32 index, double value);
	status_t ReplacePointer(const char* name, const void* pointer);
	status_t ReplacePointer(const char* name, int32 index, const void* pointer);
	status_t ReplaceMessenger(const char* name, BMessenger messenger);
	status_t ReplaceMessenger(const char* name, int32 index, BMessenger messenger);
	status_t ReplaceRef(const char* name, const entry_ref* ref);
	status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
	status_t ReplaceMessage(const char* name, const BMessage* message);
	status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);
	status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
	status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
		ssize_t numBytes);

	// Whether the index-th item exists with that type.
	bool HasRect(const char* name, int32 index = 0) const;
	bool HasPoint(const char* name, int32 index = 0) const;
	bool HasString(const char* name, int32 index = 0) const;
	bool HasInt8(const char* name, int32 index = 0) const;
	bool HasInt16(const char* name, int32 index = 0) const;
	bool HasInt32(const char* name, int32 index = 0) const;
	bool HasInt64(const char* name, int32 index = 0) const;
	bool HasBool(const char* name, int32 index = 0) const;
	bool HasFloat(const char* name, int32 index = 0) const;
	bool HasDouble(const char* name, int32 index = 0) const;
	bool HasPointer(const char* name, int32 index = 0) const;
	bool HasMessenger(const char* name, int32 index = 0) const;
	bool HasRef(const char* name, int32 index = 0) const;
	bool HasMessage(const char* name, int32 index = 0) const;
	bool HasData(const char* name, type_code type, int32 index = 0) const;

private:
	struct Data;

	status_t _Add(const char* name, type_code type, const void* data, ssize_t size, bool fixed);
	status_t _Find(const char* name, type_code type, int32 index, const void** data,
		ssize_t* size) const;
	status_t _Replace(const char* name, type_code type, int32 index, const void* data,
		ssize_t size);
	status_t _Unflatten(const char* buffer, ssize_t size, int depth);
	void _Print(int indent) const;

	std::unique_ptr<Data> fData;
};

#endif
