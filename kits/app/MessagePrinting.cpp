/*
 * Writes a message to standard output as indented text for a person to read. PrintToStream starts
 * _Print at indent 0, and _Print goes through the items of each field, choosing the format by the
 * field's type. Nested messages are unflattened from their item bytes and printed by the same
 * method, further to the right. Values are read at the width of their type, so items must already
 * have the size their type requires.
 */
#include <Message.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include <Entry.h>
#include <Messenger.h>

#include "MessageData.h"

using lumo::message::Field;
using lumo::message::unflatten_ref;

namespace {

// Shows the code as four characters, highest byte first, if all four are printable, otherwise in
// hex: 0x74657374 gives 'test', while 1 gives 0x00000001.
void print_what(uint32 what)
{
	char chars[5] = {char(what >> 24), char(what >> 16), char(what >> 8), char(what), 0};
	bool printable = true;
	for (int i = 0; i < 4; i++)
		printable = printable && isprint(static_cast<unsigned char>(chars[i]));
	if (printable)
		printf("'%s'", chars);
	else
		printf("0x%08" PRIx32, what);
}

// The items keep the bytes of their values, not necessarily aligned for them.
template <typename T> T read_as(const char* data)
{
	T value;
	memcpy(&value, data, sizeof value);
	return value;
}

}  // namespace

void BMessage::PrintToStream() const
{
	_Print(0);
}

// The opening line gets no indent because a nested message continues the line that holds its
// field's name. From indent 0, names start at column 8, those of a nested message at column 16,
// and its closing brace returns to column 8.
void BMessage::_Print(int indent) const
{
	printf("BMessage(");
	print_what(what);
	printf(") {\n");
	for (const Field& field : fData->fields) {
		for (size_t i = 0; i < field.items.size(); i++) {
			const std::string& item = field.items[i];
			const char* data = item.data();
			printf("%*s%s", indent + 8, "", field.name.c_str());
			if (field.items.size() > 1)
				printf("[%zu]", i);
			printf(" = ");
			switch (field.type) {
				case B_STRING_TYPE:
					// The size includes the terminating zero, so "abc" is shown with 4 bytes.
					printf("string(\"%s\", %zu bytes)\n", data, item.size());
					break;
				case B_INT8_TYPE:
					// The cast to int8 makes the sign independent of the platform's char: byte
					// 0xFF prints as -1.
					printf("int8(%d)\n", int(int8(data[0])));
					break;
				case B_INT16_TYPE:
					printf("int16(%d)\n", int(read_as<int16>(data)));
					break;
				case B_INT32_TYPE: {
					const auto value = read_as<int32>(data);
					printf("int32(%" PRId32 " or 0x%" PRIx32 ")\n", value, uint32(value));
					break;
				}
				case B_UINT32_TYPE:
					printf("uint32(%" PRIu32 ")\n", read_as<uint32>(data));
					break;
				case B_INT64_TYPE:
					printf("int64(%" PRId64 ")\n", read_as<int64>(data));
					break;
				case B_BOOL_TYPE:
					printf("bool(%s)\n", data[0] ? "true" : "false");
					break;
				case B_FLOAT_TYPE:
					printf("float(%.4f)\n", read_as<float>(data));
					break;
				case B_DOUBLE_TYPE:
					printf("double(%.8f)\n", read_as<double>(data));
					break;
				case B_POINT_TYPE: {
					float v[2];
					memcpy(v, data, 8);
					printf("BPoint(x:%.1f, y:%.1f)\n", v[0], v[1]);
					break;
				}
				case B_RECT_TYPE: {
					float v[4];
					memcpy(v, data, 16);
					printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", v[0], v[1], v[2], v[3]);
					break;
				}
				case B_POINTER_TYPE:
					printf("pointer(0x%" PRIx64 ")\n", read_as<uint64>(data));
					break;
				case B_MESSENGER_TYPE: {
					int32 v[2];
					memcpy(v, data, 8);
					printf("BMessenger(looper %" PRId32 ", handler %" PRId32 ")\n", v[0], v[1]);
					break;
				}
				case B_REF_TYPE: {
					entry_ref ref;
					unflatten_ref(data, item.size(), &ref);
					printf("entry_ref(device:%" PRId64 ", directory:%" PRId64 ", name:\"%s\", "
						   "path:\"%s\")\n",
						int64(ref.device), int64(ref.directory), ref.name ? ref.name : "",
						ref.directory_path.c_str());
					break;
				}
				case B_MESSAGE_TYPE: {
					// The item holds flattened bytes, so it is decoded into a temporary message
					// first. Bytes that do not parse give a one-line note and printing goes on
					// with the next item.
					BMessage message;
					if (message._Unflatten(data, item.size(), 0) == B_OK)
						message._Print(indent + 8);
					else
						printf("BMessage(damaged)\n");
					break;
				}
				default: {
					char chars[5] = {char(field.type >> 24), char(field.type >> 16),
						char(field.type >> 8), char(field.type), 0};
					printf("'%s' data, %zu bytes\n", chars, item.size());
					break;
				}
			}
		}
	}
	printf("%*s}\n", indent, "");
}
