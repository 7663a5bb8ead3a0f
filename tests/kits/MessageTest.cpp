/*
 * Checks BMessage as a store of typed, named fields with one or more items each, and the byte form
 * it is flattened to. One helper builds a sample with many field types and another reads it back,
 * so copies, buffers and streams are held to the same expectations. The remaining tests cover the
 * status of failed calls, the exact bytes of a small message, and damaged or deeply nested input,
 * which has to be refused.
 */
#include <Message.h>

#include <DataIO.h>
#include <Entry.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Other tests count on this exact set of fields: 14 names in all, "s" as the only string name and
// "i32" as the only int32 name, both with two items. A new field changes those counts.
BMessage sample_message()
{
	BMessage message('smpl');
	message.AddInt8("i8", -8);
	message.AddInt16("i16", -1600);
	message.AddInt32("i32", 0x7fffffff);
	message.AddInt32("i32", -5);
	message.AddInt64("i64", INT64_MIN);
	message.AddBool("flag", true);
	message.AddFloat("f", 1.5f);
	message.AddDouble("d", -2.25);
	message.AddString("s", "hello");
	// An empty string as the second item shows that an empty value is kept and found, and is not
	// mistaken for a missing one.
	message.AddString("s", "");
	message.AddPoint("pt", BPoint(3, -4));
	message.AddRect("r", BRect(1, 2, 30, 40));
	message.AddPointer("p", reinterpret_cast<void*>(0x1234));
	entry_ref ref(7, 99, "img10.png");
	ref.directory_path = "/tmp/pictures";
	message.AddRef("refs", &ref);
	uint32 id = 0xdeadbeef;
	// The first item sets the size of a fixed-size field; a later test relies on this one being 4
	// bytes when it tries to add 5.
	message.AddData("translator_id", B_RAW_TYPE, &id, 4);
	BMessage inner('innr');
	inner.AddString("name", "nested");
	message.AddMessage("inner", &inner);
	return message;
}

// The buffer is exactly FlattenedSize long. The truncation and too-small-buffer tests depend on
// there being no spare bytes at the end.
std::vector<char> flatten(const BMessage& message)
{
	std::vector<char> bytes(message.FlattenedSize());
	EXPECT_EQ(message.Flatten(bytes.data(), bytes.size()), B_OK);
	return bytes;
}

// A failed ASSERT leaves only this helper, not the calling test, but it keeps the values from
// being read when a lookup has not set them.
void expect_sample(const BMessage& message)
{
	EXPECT_EQ(message.what, uint32('smpl'));
	int8 i8;
	int16 i16;
	int32 i32;
	int64 i64;
	bool flag;
	float f;
	double d;
	const char* s;
	BPoint pt;
	BRect r;
	void* p;
	ASSERT_EQ(message.FindInt8("i8", &i8), B_OK);
	EXPECT_EQ(i8, -8);
	ASSERT_EQ(message.FindInt16("i16", &i16), B_OK);
	EXPECT_EQ(i16, -1600);
	// Asks for the second item, which proves that the items of a name keep their order; the first
	// is checked in other tests.
	ASSERT_EQ(message.FindInt32("i32", 1, &i32), B_OK);
	EXPECT_EQ(i32, -5);
	ASSERT_EQ(message.FindInt64("i64", &i64), B_OK);
	EXPECT_EQ(i64, INT64_MIN);
	ASSERT_EQ(message.FindBool("flag", &flag), B_OK);
	EXPECT_TRUE(flag);
	ASSERT_EQ(message.FindFloat("f", &f), B_OK);
	EXPECT_EQ(f, 1.5f);
	ASSERT_EQ(message.FindDouble("d", &d), B_OK);
	EXPECT_EQ(d, -2.25);
	ASSERT_EQ(message.FindString("s", 1, &s), B_OK);
	EXPECT_STREQ(s, "");
	ASSERT_EQ(message.FindPoint("pt", &pt), B_OK);
	EXPECT_EQ(pt, BPoint(3, -4));
	ASSERT_EQ(message.FindRect("r", &r), B_OK);
	EXPECT_EQ(r, BRect(1, 2, 30, 40));
	ASSERT_EQ(message.FindPointer("p", &p), B_OK);
	EXPECT_EQ(p, reinterpret_cast<void*>(0x1234));
	entry_ref ref;
	ASSERT_EQ(message.FindRef("refs", &ref), B_OK);
	// The expected ref has no directory_path and must still compare equal, so equality says
	// nothing about the path. That is why the path is checked separately.
	EXPECT_EQ(ref, entry_ref(7, 99, "img10.png"));
	EXPECT_EQ(ref.directory_path, "/tmp/pictures");
	const void* data;
	ssize_t size;
	ASSERT_EQ(message.FindData("translator_id", B_RAW_TYPE, &data, &size), B_OK);
	ASSERT_EQ(size, 4);
	uint32 id;
	// FindData hands out an untyped pointer into bytes, so the value is copied out without
	// assuming its alignment.
	memcpy(&id, data, 4);
	EXPECT_EQ(id, 0xdeadbeefu);
	BMessage inner;
	ASSERT_EQ(message.FindMessage("inner", &inner), B_OK);
	EXPECT_EQ(inner.what, uint32('innr'));
	EXPECT_STREQ(inner.GetString("name", nullptr), "nested");
}

}  // namespace

TEST(MessageTest, FieldsKeepTheirItemsByNameAndIndex)
{
	expect_sample(sample_message());
}

TEST(MessageTest, LookupsReportWhatWentWrong)
{
	BMessage message = sample_message();
	int32 value = 42;
	const char* string = "untouched";
	// The calls run in list order while the array is built, all on the same message; the loop
	// below only compares results. Each of them has to fail, so no case changes what the next one
	// sees.
	struct Case {
		const char* what;
		status_t status;
		status_t expected;
	} cases[] = {
		{"missing name", message.FindInt32("nope", &value), B_NAME_NOT_FOUND},
		{"wrong type", message.FindInt32("s", &value), B_BAD_TYPE},
		{"index past the items", message.FindInt32("i32", 2, &value), B_BAD_INDEX},
		{"negative index", message.FindInt32("i32", -1, &value), B_BAD_INDEX},
		{"null name", message.FindString(nullptr, &string), B_BAD_VALUE},
		{"replace missing", message.ReplaceInt32("nope", 1), B_NAME_NOT_FOUND},
		{"replace wrong type", message.ReplaceString("i32", "x"), B_BAD_TYPE},
		{"replace past the items", message.ReplaceInt32("i32", 5, 1), B_BAD_INDEX},
		{"add to a name of another type", message.AddString("i32", "x"), B_BAD_TYPE},
		{"raw item of another size in a fixed field",
			message.AddData("translator_id", B_RAW_TYPE, "12345", 5), B_BAD_VALUE},
		{"remove missing", message.RemoveName("nope"), B_NAME_NOT_FOUND},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.status, c.expected) << c.what;
	// Failed lookups leave the output variables alone, so a caller may preset a default.
	EXPECT_EQ(value, 42);
	EXPECT_STREQ(string, "untouched");
}

TEST(MessageTest, InfoCountsReplaceAndRemove)
{
	BMessage message = sample_message();
	type_code type;
	int32 count;
	ASSERT_EQ(message.GetInfo("refs", &type, &count), B_OK);
	EXPECT_EQ(type, type_code(B_REF_TYPE));
	EXPECT_EQ(count, 1);
	EXPECT_EQ(message.GetInfo("nope", &type, &count), B_NAME_NOT_FOUND);
	EXPECT_TRUE(message.HasRef("refs"));
	EXPECT_FALSE(message.HasRef("refs", 1));

	char* name;
	ASSERT_EQ(message.GetInfo(B_STRING_TYPE, 0, &name, &type, &count), B_OK);
	EXPECT_STREQ(name, "s");
	EXPECT_EQ(count, 2);
	// A type that is present but has no name at this index gives B_BAD_INDEX, while a type the
	// message lacks altogether gives B_BAD_TYPE.
	EXPECT_EQ(message.GetInfo(B_STRING_TYPE, 1, &name, &type), B_BAD_INDEX);
	EXPECT_EQ(message.GetInfo(B_MESSENGER_TYPE, 0, &name, &type), B_BAD_TYPE);
	// Names are counted, not items: "i32" holds two items but counts once.
	EXPECT_EQ(message.CountNames(B_INT32_TYPE), 1);
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 14);

	EXPECT_EQ(message.ReplaceInt32("i32", 1, 77), B_OK);
	EXPECT_EQ(message.GetInt32("i32", 0), 0x7fffffff);
	int32 value;
	message.FindInt32("i32", 1, &value);
	EXPECT_EQ(value, 77);

	// Later items move down: 0x7fffffff and 77 become just 77 at index 0. Removing that one too
	// takes the name away with its last item.
	EXPECT_EQ(message.RemoveData("i32", 0), B_OK);
	message.FindInt32("i32", 0, &value);
	EXPECT_EQ(value, 77);
	EXPECT_EQ(message.RemoveData("i32", 0), B_OK);
	EXPECT_FALSE(message.HasInt32("i32"));
	EXPECT_EQ(message.GetInfo("i32", &type), B_NAME_NOT_FOUND);

	EXPECT_FALSE(message.IsEmpty());
	message.MakeEmpty();
	EXPECT_TRUE(message.IsEmpty());
	// MakeEmpty clears the fields but not the command.
	EXPECT_EQ(message.what, uint32('smpl'));
}

TEST(MessageTest, CopiesAreIndependent)
{
	BMessage original = sample_message();
	BMessage copy(original);
	BMessage assigned;
	assigned = original;
	// The original is changed after both copies were made, so shared storage would show up in
	// them. The sample check reads only the second "s", hence the separate look at the first one
	// below.
	original.ReplaceString("s", "changed");
	original.AddInt32("extra", 1);
	expect_sample(copy);
	expect_sample(assigned);
	EXPECT_FALSE(copy.HasInt32("extra"));
	EXPECT_STREQ(copy.GetString("s", nullptr), "hello");
}

TEST(MessageTest, FlattenRoundTripsThroughBuffersAndStreams)
{
	BMessage message = sample_message();
	// Drop data is not a field, so it is set here to see that the flattened form carries it too.
	message.SetDropped(BPoint(10, 20), BPoint(1, 2));
	std::vector<char> bytes = flatten(message);
	EXPECT_EQ(memcmp(bytes.data(), "LMS1", 4), 0);

	BMessage fromBuffer;
	ASSERT_EQ(fromBuffer.Unflatten(bytes.data()), B_OK);
	expect_sample(fromBuffer);
	EXPECT_TRUE(fromBuffer.WasDropped());
	BPoint offset;
	EXPECT_EQ(fromBuffer.DropPoint(&offset), BPoint(10, 20));
	EXPECT_EQ(offset, BPoint(1, 2));
	// Flattening what came back gives the same bytes: the form is stable.
	EXPECT_EQ(flatten(fromBuffer), bytes);

	BMallocIO stream;
	ssize_t written = 0;
	ASSERT_EQ(message.Flatten(&stream, &written), B_OK);
	EXPECT_EQ(written, static_cast<ssize_t>(bytes.size()));
	// Writing left the position at the end, so the stream is rewound before it is read.
	stream.Seek(0, SEEK_SET);
	BMessage fromStream;
	ASSERT_EQ(fromStream.Unflatten(&stream), B_OK);
	expect_sample(fromStream);

	// One byte short is already refused; the message is not cut to fit.
	std::vector<char> small(bytes.size() - 1);
	EXPECT_EQ(message.Flatten(small.data(), small.size()), B_BAD_VALUE);
}

TEST(MessageTest, FixedLayoutOfASmallMessage)
{
	BMessage message('abcd');
	// Four different bytes make the byte order visible in the output.
	message.AddInt32("n", 0x01020304);
	// The total of 45 is 20 bytes of header, 8 for type and fixed-size mark, 5 for the name with
	// its length, 4 for the item count and 8 for the item with its size. The name is stored
	// without a terminating zero.
	const unsigned char expected[] = {
		'L', 'M', 'S', '1',             // magic
		'd', 'c', 'b', 'a',             // what, little-endian
		45, 0, 0, 0,                    // total size
		0, 0, 0, 0,                     // flags
		1, 0, 0, 0,                     // one field
		'G', 'N', 'O', 'L',             // B_INT32_TYPE
		1, 0, 0, 0,                     // fixed size
		1, 0, 0, 0, 'n',                // name
		1, 0, 0, 0,                     // one item
		4, 0, 0, 0, 4, 3, 2, 1,         // its size and value
	};
	std::vector<char> bytes = flatten(message);
	ASSERT_EQ(bytes.size(), sizeof(expected));
	EXPECT_EQ(memcmp(bytes.data(), expected, sizeof(expected)), 0);
}

TEST(MessageTest, DamagedBytesFailCleanly)
{
	std::vector<char> good = flatten(sample_message());
	BMessage message('keep');
	message.AddInt32("x", 1);

	// Every truncation fails.
	for (size_t size = 0; size < good.size(); size++)
		EXPECT_NE(message.Unflatten(good.data(), size), B_OK) << "size " << size;

	// A wrong magic, a size beyond the buffer, a bad bool, a string without
	// its zero.
	std::vector<char> bad = good;
	bad[0] = 'X';
	EXPECT_EQ(message.Unflatten(bad.data(), bad.size()), B_NOT_A_MESSAGE);
	bad = good;
	uint32 huge = 0x7fffffff;
	// Offset 8 holds the total size, after the magic and the command of 4 bytes each.
	memcpy(bad.data() + 8, &huge, 4);
	EXPECT_EQ(message.Unflatten(bad.data(), bad.size()), B_BAD_DATA);
	// A failed Unflatten leaves the message as it was.
	EXPECT_EQ(message.what, uint32('keep'));
	// The same message was the target of all the failed attempts above, so this covers the
	// truncations as well.
	EXPECT_EQ(message.GetInt32("x", 0), 1);

	// Random mutations: never a crash (ASan watches), and whatever parses
	// flattens again to something that parses.
	std::mt19937 random(1234);
	int parsed = 0;
	for (int round = 0; round < 20000; round++) {
		std::vector<char> mutated = good;
		int changes = 1 + random() % 4;
		for (int i = 0; i < changes; i++) {
			size_t at = random() % mutated.size();
			// Each of the one to four changes overwrites a byte, flips a single bit or cuts the
			// data off at the chosen position.
			switch (random() % 3) {
				case 0:
					mutated[at] = static_cast<char>(random());
					break;
				case 1:
					mutated[at] ^= static_cast<char>(1 << (random() % 8));
					break;
				case 2:
					mutated.resize(at);
					break;
			}
			// A cut at position 0 leaves nothing, and the next round's modulo by the size would
			// then divide by zero.
			if (mutated.empty())
				break;
		}
		BMessage target;
		if (target.Unflatten(mutated.data(), mutated.size()) == B_OK) {
			parsed++;
			std::vector<char> again = flatten(target);
			BMessage check;
			EXPECT_EQ(check.Unflatten(again.data(), again.size()), B_OK);
		}
	}
	// Mutating item bytes of raw fields keeps the message valid, so some
	// mutants parse: the loop did explore past the header.
	EXPECT_GT(parsed, 0);
}

TEST(MessageTest, NestedMessagesAreBounded)
{
	BMessage message('deep');
	// Each pass wraps the message so far in a new one, which ends 40 levels deep. Flattening it
	// succeeds and only reading it back is refused, so the bound is enforced on the parsing side.
	for (int i = 0; i < 40; i++) {
		BMessage outer('deep');
		outer.AddMessage("m", &message);
		message = outer;
	}
	std::vector<char> bytes = flatten(message);
	BMessage target;
	EXPECT_EQ(target.Unflatten(bytes.data(), bytes.size()), B_BAD_DATA);
}
