#ifndef LUMO_MESSAGE_DATA_H
#define LUMO_MESSAGE_DATA_H

// Kit-internal: what a BMessage holds, shared by its fields
// (Message.cpp), its flattened form (MessageFlattening.cpp) and its
// printing (MessagePrinting.cpp). Items are kept as the bytes they flatten
// to, in the host's byte order.

#include <Message.h>

#include <cstring>
#include <string>
#include <vector>

struct entry_ref;

namespace lumo::message {

struct Field {
	std::string name;
	type_code type;
	bool fixed;
	std::vector<std::string> items;
};

// The size every item of a type must have; 0 when it varies.
size_t fixed_type_size(type_code type);

void put32(std::string& out, uint32 value);
void put64(std::string& out, uint64 value);

// Reads from a bounded buffer; every read checks what remains.
class Reader {
public:
	Reader(const char* data, size_t size) : fData(data), fSize(size) {}

	bool Read32(uint32* value) { return Read(value, 4); }
	bool Read64(uint64* value) { return Read(value, 8); }
	bool Read(void* out, size_t size)
	{
		if (size > fSize - fOffset)
			return false;
		memcpy(out, fData + fOffset, size);
		fOffset += size;
		return true;
	}
	bool Take(size_t size, const char** out)
	{
		if (size > fSize - fOffset)
			return false;
		*out = fData + fOffset;
		fOffset += size;
		return true;
	}
	size_t Remaining() const { return fSize - fOffset; }
	size_t Offset() const { return fOffset; }

private:
	const char* fData;
	size_t fSize;
	size_t fOffset = 0;
};

// An entry_ref as a field item, and back; false for bytes that are none.
std::string flatten_ref(const entry_ref& ref);
bool unflatten_ref(const char* data, size_t size, entry_ref* ref);

} // namespace lumo::message

struct BMessage::Data {
	std::vector<lumo::message::Field> fields;
	bool dropped = false;
	BPoint dropPoint;
	BPoint dropOffset;

	lumo::message::Field* Find(const char* name)
	{
		if (name == nullptr)
			return nullptr;
		for (lumo::message::Field& field : fields) {
			if (field.name == name)
				return &field;
		}
		return nullptr;
	}
};

#endif
