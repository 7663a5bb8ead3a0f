/*
 * Converts a message between its fields in memory and one block of bytes. Writing measures first:
 * FlattenedSize gives the length that goes into the header, the buffer form of Flatten builds the
 * bytes, and the stream form sends that same buffer out. The reading overloads settle how many
 * bytes there are and meet in _Unflatten, which checks as it parses, calls itself for nested
 * messages and stores the result only at the end. A change to the layout has to be made in the
 * sizing, writing and parsing loops together.
 */
#include <Message.h>

#include <bit>
#include <cstring>
#include <string>

#include <DataIO.h>

#include "MessageData.h"

// The flattened form, documented in Message.h.

static_assert(std::endian::native == std::endian::little,
	"the flattened form is written with the host's byte order");

using lumo::message::Field;
using lumo::message::Reader;
using lumo::message::fixed_type_size;
using lumo::message::put32;
using lumo::message::put64;
using lumo::message::unflatten_ref;

namespace {


const char kMagic[4] = {'L', 'M', 'S', '1'};
const size_t kHeaderSize = 20;
const size_t kDropInfoSize = 16;
const int kMaxDepth = 32;
// Both flags are bit 0 but of different words: this one belongs to the message header, the next to
// the header of a single field.
const uint32 kFlagDropped = 1;
const uint32 kFlagFixedSize = 1;

}  // namespace

ssize_t BMessage::FlattenedSize() const
{
	size_t size = kHeaderSize + (fData->dropped ? kDropInfoSize : 0);
	for (const Field& field : fData->fields) {
		// The 16 covers four integers: type, flags, name length and item count. A message with one
		// int32 named "x" takes 20 + (16 + 1) + (4 + 4) = 45 bytes.
		size += 16 + field.name.size();
		for (const std::string& item : field.items)
			size += 4 + item.size();
	}
	return static_cast<ssize_t>(size);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	// This figure is checked against the caller's buffer and also written as the total size, while
	// the final memcpy copies out.size() bytes. The two must agree, or the copy could pass the end
	// of the buffer and the header would give a wrong length.
	ssize_t needed = FlattenedSize();
	if (size < needed)
		return B_BAD_VALUE;
	std::string out;
	out.reserve(needed);
	out.append(kMagic, 4);
	put32(out, what);
	put32(out, static_cast<uint32>(needed));
	put32(out, fData->dropped ? kFlagDropped : 0);
	put32(out, static_cast<uint32>(fData->fields.size()));
	if (fData->dropped) {
		float drop[4] = {fData->dropPoint.x, fData->dropPoint.y, fData->dropOffset.x,
			fData->dropOffset.y};
		out.append(reinterpret_cast<const char*>(drop), sizeof(drop));
	}
	for (const Field& field : fData->fields) {
		put32(out, field.type);
		put32(out, field.fixed ? kFlagFixedSize : 0);
		put32(out, static_cast<uint32>(field.name.size()));
		out.append(field.name);
		put32(out, static_cast<uint32>(field.items.size()));
		for (const std::string& item : field.items) {
			put32(out, static_cast<uint32>(item.size()));
			out.append(item);
		}
	}
	memcpy(buffer, out.data(), out.size());
	return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
	if (stream == nullptr)
		return B_BAD_VALUE;
	ssize_t needed = FlattenedSize();
	std::vector<char> buffer(needed);
	status_t status = Flatten(buffer.data(), needed);
	if (status != B_OK)
		return status;
	size_t written = 0;
	status = stream->WriteExactly(buffer.data(), buffer.size(), &written);
	// The count is passed on even when the write failed, so a caller can see how far it got. The
	// earlier returns leave *size untouched.
	if (size != nullptr)
		*size = static_cast<ssize_t>(written);
	return status;
}

status_t BMessage::Unflatten(const char* flatBuffer)
{
	if (flatBuffer == nullptr)
		return B_BAD_VALUE;
	// The magic is compared before the size is read, so that bytes 8 to 11 of some other data are
	// not taken for a length.
	if (memcmp(flatBuffer, kMagic, 4) != 0)
		return B_NOT_A_MESSAGE;
	uint32 size;
	memcpy(&size, flatBuffer + 8, 4);
	return Unflatten(flatBuffer, size);
}

status_t BMessage::Unflatten(const char* flatBuffer, ssize_t size)
{
	if (flatBuffer == nullptr || size < 0)
		return B_BAD_VALUE;
	return _Unflatten(flatBuffer, size, 0);
}

// Takes the 20 header bytes first and then just the rest that the header claims, so whatever
// follows the message stays in the stream. A stream that ends early counts as bad data; other read
// errors are returned as they are.
status_t BMessage::Unflatten(BDataIO* stream)
{
	if (stream == nullptr)
		return B_BAD_VALUE;
	char header[kHeaderSize];
	status_t status = stream->ReadExactly(header, sizeof(header));
	if (status != B_OK)
		return status == B_PARTIAL_READ ? B_BAD_DATA : status;
	if (memcmp(header, kMagic, 4) != 0)
		return B_NOT_A_MESSAGE;
	uint32 size;
	memcpy(&size, header + 8, 4);
	// A plausibility bound before allocating what the header claims.
	if (size < kHeaderSize || size > (1u << 30))
		return B_BAD_DATA;
	std::vector<char> buffer(size);
	// The header has already left the stream, so it is put back in front: _Unflatten expects the
	// message from offset 0.
	memcpy(buffer.data(), header, sizeof(header));
	status = stream->ReadExactly(buffer.data() + kHeaderSize, size - kHeaderSize);
	if (status != B_OK)
		return status == B_PARTIAL_READ ? B_BAD_DATA : status;
	return _Unflatten(buffer.data(), size, 0);
}

status_t BMessage::_Unflatten(const char* buffer, ssize_t bufferSize, int depth)
{
	// The outermost message has depth 0, so 32 levels of nesting pass and the 33rd is refused.
	// This bounds the recursion.
	if (depth > kMaxDepth)
		return B_BAD_DATA;
	if (bufferSize < static_cast<ssize_t>(kHeaderSize))
		return B_BAD_DATA;
	if (memcmp(buffer, kMagic, 4) != 0)
		return B_NOT_A_MESSAGE;

	Reader reader(buffer, bufferSize);
	char magic[4];
	uint32 command;
	uint32 size;
	uint32 flags;
	uint32 fieldCount;
	reader.Read(magic, 4);
	reader.Read32(&command);
	reader.Read32(&size);
	reader.Read32(&flags);
	reader.Read32(&fieldCount);
	// A claimed size below the buffer's is accepted and the surplus ignored; one above it is
	// refused. Unknown flag bits are refused too.
	if (size < kHeaderSize || size > static_cast<size_t>(bufferSize) || (flags & ~kFlagDropped))
		return B_BAD_DATA;
	// Only the bytes the message claims count from here on.
	reader = Reader(buffer, size);
	// The new reader starts at offset 0 again, so the header that was already parsed is stepped
	// over.
	const char* skipped;
	reader.Take(kHeaderSize, &skipped);

	// Everything is gathered here and moved into the message after the last check, so a failure
	// halfway never leaves a partly filled message.
	Data data;
	if (flags & kFlagDropped) {
		float drop[4];
		if (!reader.Read(drop, sizeof(drop)))
			return B_BAD_DATA;
		data.dropped = true;
		data.dropPoint = BPoint(drop[0], drop[1]);
		data.dropOffset = BPoint(drop[2], drop[3]);
	}
	// Each field takes at least 21 bytes: no count can exceed that bound.
	if (fieldCount > reader.Remaining() / 21)
		return B_BAD_DATA;
	data.fields.reserve(fieldCount);
	for (uint32 i = 0; i < fieldCount; i++) {
		Field field;
		uint32 fieldFlags;
		uint32 nameLength;
		const char* name;
		uint32 itemCount;
		// The order matters: the name length is checked before the name is taken, and the item
		// count before anything is reserved for it. Each item needs at least its 4-byte size, so
		// with 40 bytes left a count above 10 is refused.
		if (!reader.Read32(&field.type) || !reader.Read32(&fieldFlags)
			|| !reader.Read32(&nameLength) || nameLength == 0
			|| nameLength > B_FIELD_NAME_LENGTH || (fieldFlags & ~kFlagFixedSize)
			|| !reader.Take(nameLength, &name) || !reader.Read32(&itemCount) || itemCount == 0
			|| itemCount > reader.Remaining() / 4)
			return B_BAD_DATA;
		if (memchr(name, '\0', nameLength) != nullptr)
			return B_BAD_DATA;
		field.name.assign(name, nameLength);
		field.fixed = (fieldFlags & kFlagFixedSize) != 0;
		// A field name may occur once. A repeated one fails the whole message instead of merging
		// the items.
		for (const Field& other : data.fields) {
			if (other.name == field.name)
				return B_BAD_DATA;
		}
		size_t typeSize = fixed_type_size(field.type);
		field.items.reserve(itemCount);
		for (uint32 j = 0; j < itemCount; j++) {
			uint32 itemSize;
			const char* item;
			if (!reader.Read32(&itemSize) || !reader.Take(itemSize, &item))
				return B_BAD_DATA;
			if (typeSize != 0 && itemSize != typeSize)
				return B_BAD_DATA;
			// The first item sets the size for the rest, hence j > 0: items[0] does not exist
			// before that.
			if (field.fixed && j > 0 && itemSize != field.items[0].size())
				return B_BAD_DATA;
			switch (field.type) {
				case B_BOOL_TYPE:
					if (static_cast<uint8>(item[0]) > 1)
						return B_BAD_DATA;
					break;
				case B_STRING_TYPE:
					// The zero test comes first, because itemSize - 1 would wrap around for an
					// empty item. Even an empty string takes one byte, its terminating zero.
					if (itemSize == 0 || item[itemSize - 1] != '\0')
						return B_BAD_DATA;
					break;
				case B_REF_TYPE:
					if (!unflatten_ref(item, itemSize, nullptr))
						return B_BAD_DATA;
					break;
				case B_MESSAGE_TYPE: {
					// The nested message is parsed only to check it; the field keeps the flattened
					// bytes.
					BMessage nested;
					if (nested._Unflatten(item, itemSize, depth + 1) != B_OK)
						return B_BAD_DATA;
					// _Unflatten tolerates surplus bytes after a message, so the nested size is
					// compared here to make the item exactly one message.
					uint32 nestedSize;
					memcpy(&nestedSize, item + 8, 4);
					if (nestedSize != itemSize)
						return B_BAD_DATA;
					break;
				}
				default:
					break;
			}
			field.items.emplace_back(item, itemSize);
		}
		data.fields.push_back(std::move(field));
	}
	if (reader.Remaining() != 0)
		return B_BAD_DATA;
	what = command;
	*fData = std::move(data);
	return B_OK;
}
