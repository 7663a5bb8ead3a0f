/*
 * Checks the resources carried by the running program and by the lumoview executable, and the
 * desktop entry and icons in the build directory. Two tables hold what is expected: kExpected
 * lists the resources in index order and is compared by expect_set, while kTypes serves both the
 * supported-types message and the desktop entry. The other tests look into the data itself:
 * version records, icons, the JPEG and the PNG copies of the icons. The running program has to
 * carry the same set as lumoview, as the two are compared flattened.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <Application.h>
#include <Bitmap.h>
#include <GraphicsDefs.h>
#include <Message.h>
#include <Resources.h>
#include <TranslationUtils.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>
#include <TypeConstants.h>

namespace {

struct Expected {
	type_code type;
	int32 id;
	const char* name;
	size_t size;  // 0: checked below instead
};

// The order and sizes the platform's tools expect. The flattened
// supported-types message follows the kits' message format, so its size is
// what that format gives.
const Expected kExpected[] = {
	{'spls', 0, "AboutBack", 0},
	{'ICON', 101, "BEOS:L:STD_ICON", 1024},
	{'ICON', 0, "BEOS:L:image", 1024},
	{'MICN', 101, "BEOS:M:STD_ICON", 256},
	{'MICN', 0, "BEOS:M:image", 256},
	{'MSGG', 1, "BEOS:FILE_TYPES", 0},
	{'MIMS', 1, "BEOS:APP_SIG", 32},
	{'MIMS', 2, "BEOS:TYPE", 35},
	{'APPV', 1, "BEOS:APP_VERSION", 680},
	{'APPF', 1, "BEOS:APP_FLAGS", 4},
};

// The message must hold these in this order; the desktop entry must hold those with a slash, in
// any order, and not the bare supertype.
const char* const kTypes[] = {"image", "image/bmp", "image/x-bmp", "image/jpeg", "image/targa",
	"image/x-targa", "image/tiff"};

void expect_set(const BResources& set)
{
	// The count is asserted first, so the loop cannot run past the table. A failed ASSERT leaves
	// only this function, and the calling test goes on.
	ASSERT_EQ(set.CountResources(), int32(std::size(kExpected)));
	for (int32 i = 0; i < set.CountResources(); i++) {
		type_code type;
		int32 id;
		const char* name;
		size_t size;
		ASSERT_TRUE(set.GetResourceInfo(i, &type, &id, &name, &size));
		EXPECT_EQ(type, kExpected[i].type) << i;
		EXPECT_EQ(id, kExpected[i].id) << i;
		EXPECT_STREQ(name, kExpected[i].name) << i;
		if (kExpected[i].size != 0) {
			EXPECT_EQ(size, kExpected[i].size) << name;
		}
	}
}

// The data stays the property of the resource set: callers must not free it, nor use it after the
// set is gone.
const uint8* load(const BResources& set, type_code type, int32 id, size_t* size)
{
	return static_cast<const uint8*>(set.LoadResource(type, id, size));
}

// Copies instead of casting, as the bytes need not be aligned for a uint32; the value is read in
// the machine's own byte order.
uint32 u32(const uint8* p)
{
	uint32 value;
	memcpy(&value, p, 4);
	return value;
}

}  // namespace

TEST(ResourcesAppTest, ExecutableCarriesEveryResourceInOrder)
{
	BResources* resources = BApplication::AppResources();
	ASSERT_NE(resources, nullptr);
	expect_set(*resources);
	size_t size;

	const char* signature
		= static_cast<const char*>(resources->LoadResource('MIMS', "BEOS:APP_SIG", &size));
	ASSERT_NE(signature, nullptr);
	// The sizes count the terminating NUL: 31 characters and the NUL make 32, so a missing
	// terminator fails too.
	EXPECT_EQ(std::string(signature, size), std::string("application/x-vnd.Lumo.LumoView", 32));
	const char* type = static_cast<const char*>(resources->LoadResource('MIMS', 2, &size));
	EXPECT_EQ(std::string(type, size), std::string("application/x-vnd.Be-elfexecutable", 35));

	const uint8* flags = load(*resources, 'APPF', 1, &size);
	EXPECT_EQ(u32(flags), 1u);  // B_MULTIPLE_LAUNCH

	const uint8* version = load(*resources, 'APPV', 1, &size);
	// Two records of 340 bytes make up the 680 in kExpected. Each has five uint32 (bytes 0 to 19),
	// a text field of 64 bytes (20 to 83) and one of 256 (84 to 339); the second record is all
	// zero.
	const uint32 numbers[2][5] = {{1, 5, 1, 5, 0}, {0, 0, 0, 0, 0}};
	const char* texts[2][2]
		= {{"Image viewer", "Fast Image viewer with great slide show capabilitys."}, {"", ""}};
	for (int record = 0; record < 2; record++) {
		const uint8* r = version + record * 340;
		for (int k = 0; k < 5; k++)
			EXPECT_EQ(u32(r + 4 * k), numbers[record][k]) << record << " " << k;
		EXPECT_STREQ(reinterpret_cast<const char*>(r + 20), texts[record][0]);
		EXPECT_STREQ(reinterpret_cast<const char*>(r + 84), texts[record][1]);
		// Zero-filled after the text, to the end of each field.
		for (size_t at = 20 + strlen(texts[record][0]); at < 84; at++)
			ASSERT_EQ(r[at], 0) << at;
		for (size_t at = 84 + strlen(texts[record][1]); at < 340; at++)
			ASSERT_EQ(r[at], 0) << at;
	}

	const void* flat = resources->LoadResource('MSGG', 1, &size);
	BMessage supported;
	ASSERT_EQ(supported.Unflatten(static_cast<const char*>(flat), ssize_t(size)), B_OK);
	EXPECT_EQ(supported.what, 0u);
	type_code fieldType;
	int32 count;
	ASSERT_EQ(supported.GetInfo("types", &fieldType, &count), B_OK);
	EXPECT_EQ(fieldType, uint32(B_STRING_TYPE));
	// Asserted before the loop, which indexes kTypes by the message's count.
	ASSERT_EQ(count, int32(std::size(kTypes)));
	for (int32 i = 0; i < count; i++) {
		const char* found;
		ASSERT_EQ(supported.FindString("types", i, &found), B_OK);
		EXPECT_STREQ(found, kTypes[i]);
	}
	// This counts field names, not values: the one name is "types", however many strings it holds.
	EXPECT_EQ(supported.CountNames(B_ANY_TYPE), 1);
}

// The icons index the system palette (the transparent index included) and
// the "image" icons are the application's.
TEST(ResourcesAppTest, IconsAreTheApplicationsInEitherRole)
{
	BResources* resources = BApplication::AppResources();
	ASSERT_NE(resources, nullptr);
	for (type_code type : {type_code('ICON'), type_code('MICN')}) {
		size_t appSize, imageSize;
		const uint8* app = load(*resources, type, 101, &appSize);
		const uint8* image = load(*resources, type, 0, &imageSize);
		ASSERT_EQ(appSize, imageSize);
		EXPECT_EQ(memcmp(app, image, appSize), 0);
		std::set<uint8> colours(app, app + appSize);
		// The transparent index is one of the four, so at least three others must occur.
		EXPECT_GE(colours.size(), 4u) << "an icon of a single colour or two";
		EXPECT_TRUE(colours.count(0xff)) << "the icon has no transparent corner";
		EXPECT_EQ(app[0], 0xff);
	}
}

// A baseline (SOF0) colour JFIF of 200 x 200 that the translators decode,
// found by type and name.
TEST(ResourcesAppTest, AboutPictureIsABaselineJpeg)
{
	BResources* resources = BApplication::AppResources();
	ASSERT_NE(resources, nullptr);
	size_t size;
	const uint8* jpeg = static_cast<const uint8*>(
		resources->LoadResource('spls', "AboutBack", &size));
	ASSERT_NE(jpeg, nullptr);
	ASSERT_GT(size, 100u);
	EXPECT_EQ(jpeg[0], 0xff);
	EXPECT_EQ(jpeg[1], 0xd8);
	EXPECT_EQ(memcmp(jpeg + 6, "JFIF", 5), 0);
	// Walks the segments that follow the two-byte start marker. A segment is 0xff, a marker byte
	// and a big-endian length that counts its own two bytes but not the marker's, hence the step
	// of 2 + length: a segment at 2 with length 16 is followed by one at 20. The bound on at + 9
	// keeps the reads in the frame header, the furthest of which is the component count, inside
	// the data.
	size_t at = 2;
	bool found = false;
	while (at + 9 < size && jpeg[at] == 0xff) {
		uint8 marker = jpeg[at + 1];
		size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
		EXPECT_NE(marker, 0xc2) << "progressive";
		if (marker == 0xc0) {
			EXPECT_EQ(jpeg[at + 4], 8);  // precision
			EXPECT_EQ(size_t(jpeg[at + 5]) << 8 | jpeg[at + 6], 200u);
			EXPECT_EQ(size_t(jpeg[at + 7]) << 8 | jpeg[at + 8], 200u);
			EXPECT_EQ(jpeg[at + 9], 3);  // components
			found = true;
			break;
		}
		at += 2 + length;
	}
	EXPECT_TRUE(found) << "no baseline frame header";

	BBitmap* picture = BTranslationUtils::GetBitmap('spls', "AboutBack");
	ASSERT_NE(picture, nullptr);
	EXPECT_EQ(picture->Bounds(), BRect(0, 0, 199, 199));
	delete picture;
}

// Tools read the resources from the executable's file without running it.
TEST(ResourcesAppTest, ReadableFromTheExecutableFile)
{
	BResources fromFile;
	ASSERT_EQ(fromFile.SetTo(LUMO_BINARY_DIR "/lumoview"), B_OK);
	expect_set(fromFile);
	BResources* running = BApplication::AppResources();
	ASSERT_NE(running, nullptr);
	// expect_set compares types, ids, names and some sizes but no contents, so the flattened sets
	// are compared as well.
	EXPECT_EQ(fromFile.Flatten(), running->Flatten());
}

// The desktop entry offers the viewer for the supported types and for what
// the installed translators read.
TEST(ResourcesAppTest, DesktopEntryListsTheImageTypes)
{
	std::ifstream in(LUMO_BINARY_DIR "/resources/lumoview.desktop");
	ASSERT_TRUE(in.good());
	std::stringstream text;
	text << in.rdbuf();
	std::string entry = text.str();
	// The newlines in the searched strings pin a key to the start of its line and its value to the
	// end.
	EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
	EXPECT_NE(entry.find("\nName=Lumo View\n"), std::string::npos);
	EXPECT_NE(entry.find("\nExec=lumoview %F\n"), std::string::npos);
	EXPECT_NE(entry.find("\nCategories=Graphics;Viewer;\n"), std::string::npos);

	size_t start = entry.find("\nMimeType=");
	ASSERT_NE(start, std::string::npos);
	start += strlen("\nMimeType=");
	// If the list is the last line and has no newline, find gives npos and substr takes all that
	// is left.
	std::string list = entry.substr(start, entry.find('\n', start) - start);
	std::set<std::string> types;
	std::stringstream split(list);
	for (std::string type; std::getline(split, type, ';');)
		types.insert(type);
	for (const char* type : kTypes) {
		if (strchr(type, '/') != nullptr) {
			EXPECT_TRUE(types.count(type)) << type;
		}
	}
	EXPECT_FALSE(types.count("image")) << "a bare supertype is no MIME type";

	BTranslatorRoster* roster = BTranslatorRoster::Default();
	translator_id* ids = nullptr;
	int32 count = 0;
	// The array of ids is the caller's to delete[], while the format lists fetched below stay with
	// their translators.
	ASSERT_EQ(roster->GetAllTranslators(&ids, &count), B_OK);
	for (int32 i = 0; i < count; i++) {
		const translation_format* formats;
		int32 formatCount;
		ASSERT_EQ(roster->GetInputFormats(ids[i], &formats, &formatCount), B_OK);
		for (int32 f = 0; f < formatCount; f++) {
			// The common bitmap format is no file type a desktop could offer, and translators may
			// read things other than images; both are passed over.
			if (formats[f].type != B_TRANSLATOR_BITMAP
				&& strncmp(formats[f].MIME, "image/", 6) == 0) {
				EXPECT_TRUE(types.count(formats[f].MIME)) << formats[f].MIME;
			}
		}
	}
	delete[] ids;
}

// The desktop's icons are the resources' icons, pixel for pixel, with the
// palette's transparent index see-through.
TEST(ResourcesAppTest, DesktopIconsMatchTheResources)
{
	BResources* resources = BApplication::AppResources();
	ASSERT_NE(resources, nullptr);
	struct Case {
		type_code type;
		int32 side;
		const char* path;
	} cases[] = {
		{'ICON', 32, LUMO_BINARY_DIR "/resources/32x32/lumoview.png"},
		{'MICN', 16, LUMO_BINARY_DIR "/resources/16x16/lumoview.png"},
	};
	const rgb_color* palette = system_palette();
	for (const Case& c : cases) {
		size_t size;
		const uint8* indices = load(*resources, c.type, 101, &size);
		// One byte per pixel without row padding: 32 x 32 gives 1024 and 16 x 16 gives 256. The
		// index lookups below rely on this size.
		ASSERT_EQ(size, size_t(c.side * c.side));
		BBitmap* png = BTranslationUtils::GetBitmap(c.path);
		ASSERT_NE(png, nullptr) << c.path;
		ASSERT_EQ(png->Bounds(), BRect(0, 0, c.side - 1, c.side - 1));
		ASSERT_EQ(png->ColorSpace(), B_RGBA32) << c.path;
		const uint8* bits = static_cast<const uint8*>(png->Bits());
		for (int32 y = 0; y < c.side; y++) {
			for (int32 x = 0; x < c.side; x++) {
				// Rows of the decoded bitmap may be padded, so they are stepped by BytesPerRow,
				// unlike those of the resource.
				const uint8* p = bits + y * png->BytesPerRow() + x * 4;
				uint8 index = indices[y * c.side + x];
				// For a transparent pixel only the alpha counts; the colour beneath it is not
				// compared.
				if (index == B_TRANSPARENT_MAGIC_CMAP8) {
					ASSERT_EQ(p[3], 0) << c.path << " at " << x << "," << y;
					continue;
				}
				rgb_color want = palette[index];
				ASSERT_EQ(p[3], 255) << c.path << " at " << x << "," << y;
				// The bitmap stores blue, green, red, alpha, while make_color takes red first.
				ASSERT_EQ(make_color(p[2], p[1], p[0]), want) << c.path << " at " << x << "," << y;
			}
		}
		delete png;
	}
}
