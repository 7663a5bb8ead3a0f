// Translators as modules: the roster lists them from their manifests and
// loads a module only for data its signatures match. Run against the
// modules this build made (build/translators/).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <DataIO.h>
#include <HeifCodec.h>
#include <ImageTranslator.h>
#include <JPEGTranslator.h>
#include <TiffCodec.h>
#include <TranslatorFormats.h>
#include <TranslatorManifest.h>
#include <TranslatorRoster.h>
#include <View.h>

#include "TempDir.h"

namespace {

const std::string kModules = std::string(LUMO_BINARY_DIR) + "/translators";
// loadedIds looks at these ids only. A loaded module with another id, such as 12 further down,
// does not appear in its result.
const translator_id kBuiltIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// The result follows the ascending order of kBuiltIds, not the order of loading, so expected lists
// must be written in ascending order: {5, 8}, not {8, 5}.
std::vector<translator_id> loadedIds(BTranslatorRoster& roster)
{
	std::vector<translator_id> loaded;
	for (translator_id id : kBuiltIds) {
		if (roster.IsLoaded(id))
			loaded.push_back(id);
	}
	return loaded;
}

std::string tgaHeader()
{
	// A 2x1 uncompressed true-colour TGA, bottom-up, 24 bits.
	std::string tga(18, '\0');
	// Byte 2 is the image type, bytes 12 and 14 the low bytes of width and height, byte 16 the
	// bits per pixel. Byte 17 stays 0, which puts the origin at the bottom left. The pixels take 2
	// x 1 x 3 = 6 bytes, appended below.
	tga[2] = 2;
	tga[12] = 2;
	tga[14] = 1;
	tga[16] = 24;
	return tga + std::string(6, '\x7f');
}

} // namespace

TEST(TranslatorModules, ListsEveryModuleFromItsManifestWithoutLoadingOne)
{
	BTranslatorRoster roster;
	ASSERT_EQ(roster.AddModules(kModules.c_str()), B_OK);
	translator_id* ids = nullptr;
	int32 count = 0;
	ASSERT_EQ(roster.GetAllTranslators(&ids, &count), B_OK);
	std::vector<translator_id> listed(ids, ids + count);
	delete[] ids;
	// Looks for each known id instead of comparing the whole list, so further modules in the
	// folder do not break the test.
	for (translator_id id : kBuiltIds)
		EXPECT_NE(std::find(listed.begin(), listed.end(), id), listed.end()) << id;

	// What the manifest says is what the translator says of itself.
	struct Case {
		translator_id id;
		BTranslator* translator;
	};
	// These translators are created directly in the test and not fetched from the roster.
	// Comparing against them therefore loads no module.
	JPEGTranslator jpeg;
	LibraryTranslator tiff{TiffCodec::Description()};
	LibraryTranslator heif{HeifCodec::Description()};
	for (const Case& c : {Case{1, &jpeg}, Case{6, &tiff}, Case{8, &heif}}) {
		SCOPED_TRACE(c.translator->TranslatorName());
		const char* name = nullptr;
		int32 version = 0;
		ASSERT_EQ(roster.GetTranslatorInfo(c.id, &name, nullptr, &version), B_OK);
		EXPECT_STREQ(name, c.translator->TranslatorName());
		EXPECT_EQ(version, c.translator->TranslatorVersion());
		for (bool inputs : {true, false}) {
			const translation_format* listedFormats = nullptr;
			int32 listedCount = 0;
			if (inputs)
				roster.GetInputFormats(c.id, &listedFormats, &listedCount);
			else
				roster.GetOutputFormats(c.id, &listedFormats, &listedCount);
			int32 ownCount = 0;
			const translation_format* own = inputs ? c.translator->InputFormats(&ownCount)
			                                       : c.translator->OutputFormats(&ownCount);
			// The loop below indexes both arrays with one counter, so a difference in length has
			// to end the test here.
			ASSERT_EQ(listedCount, ownCount);
			for (int32 i = 0; i < ownCount; i++) {
				EXPECT_EQ(listedFormats[i].type, own[i].type);
				EXPECT_EQ(listedFormats[i].group, own[i].group);
				EXPECT_FLOAT_EQ(listedFormats[i].quality, own[i].quality);
				EXPECT_FLOAT_EQ(listedFormats[i].capability, own[i].capability);
				EXPECT_STREQ(listedFormats[i].MIME, own[i].MIME);
				EXPECT_STREQ(listedFormats[i].name, own[i].name);
			}
		}
	}
	// Checked last on purpose: the listing, the infos and both format lists above must all have
	// been answered without loading a module.
	EXPECT_EQ(loadedIds(roster), std::vector<translator_id>{});
}

// The bitmap stream is one format: the save panel and the conversion tool
// match it by MIME type and name whichever translator lists it.
TEST(TranslatorModules, EveryTranslatorNamesTheBitmapStreamAlike)
{
	BTranslatorRoster roster;
	ASSERT_EQ(roster.AddModules(kModules.c_str()), B_OK);
	const translation_format& bitmap = ImageTranslator::kBitmapFormat;
	for (translator_id id : kBuiltIds) {
		for (bool inputs : {true, false}) {
			const translation_format* formats = nullptr;
			int32 count = 0;
			if (inputs)
				roster.GetInputFormats(id, &formats, &count);
			else
				roster.GetOutputFormats(id, &formats, &count);
			for (int32 i = 0; i < count; i++) {
				// Input and output lists can hold other formats too. Only bitmap entries are
				// compared, and a list without one has nothing to check.
				if (formats[i].type != B_TRANSLATOR_BITMAP)
					continue;
				EXPECT_STREQ(formats[i].MIME, bitmap.MIME) << id;
				EXPECT_STREQ(formats[i].name, bitmap.name) << id;
			}
		}
	}
}

TEST(TranslatorModules, IdentifyLoadsOnlyTheModulesWhoseSignaturesMatch)
{
	struct Case {
		const char* what;
		std::string data;
		uint32 wantType;
		status_t expected;
		translator_id translator;
		std::vector<translator_id> loaded;
	};
	// The buffer holds the header plus a single pixel of four bytes.
	std::string bitmap(B_TRANSLATOR_BITMAP_HEADER_SIZE + 4, '\0');
	// BRect edges are inclusive, so (0, 0, 0, 0) is one pixel. At 32 bits that makes 4 bytes per
	// row and 4 bytes of data in all.
	TranslatorBitmap header{B_TRANSLATOR_BITMAP, BRect(0, 0, 0, 0), 4, B_RGB32, 4};
	translator_bitmap_to_stream(header, reinterpret_cast<uint8*>(bitmap.data()));
	// Data with embedded zero bytes needs an explicit length, or std::string would stop at the
	// first one: "MM\0*" would become "MM". The literal before "ftypisom" is split because a hex
	// escape takes every hex digit that follows, and the f would join \x14. In that ISO case HEIF
	// is loaded for its signature and refuses, then TGA is tried as the last resort and refuses
	// too, hence {5, 8}.
	const Case cases[] = {
	    {"JPEG", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, '\0'), 0, B_OK, 1, {1}},
	    {"PNG", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(60, '\0'), 0, B_OK, 2, {2}},
	    {"GIF", "GIF89a" + std::string(60, '\0'), 0, B_OK, 3, {3}},
	    {"TIFF", std::string("MM\0*", 4) + std::string(60, '\0'), 0, B_OK, 6, {6}},
	    {"an ISO media file that is no HEIF",
	     std::string("\0\0\0\x14"
	                 "ftypisom",
	                 12) +
	         std::string(60, '\0'),
	     0,
	     B_NO_TRANSLATOR,
	     0,
	     {5, 8}},
	    {"TGA, which has no signature: asked when no one else claims it",
	     tgaHeader(),
	     0,
	     B_OK,
	     5,
	     {5}},
	    {"a broken BMP (no width) is not handed on to the TGA translator",
	     "BM" + std::string(12, '\0') + std::string("\x28\0\0\0", 4) + std::string(60, '\0'),
	     0,
	     B_ILLEGAL_DATA,
	     0,
	     {4}},
	    {"a bitmap to be written as PNG", bitmap, B_PNG_FORMAT, B_OK, 2, {2}},
	    {"nobody's data", std::string(64, 'z'), 0, B_NO_TRANSLATOR, 0, {5}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// A new roster for each case, since a module loaded for one case would still count as
		// loaded in the next.
		BTranslatorRoster roster;
		ASSERT_EQ(roster.AddModules(kModules.c_str()), B_OK);
		BMemoryIO source(c.data.data(), c.data.size());
		translator_info info{};
		EXPECT_EQ(roster.Identify(&source, nullptr, &info, 0, nullptr, c.wantType), c.expected);
		if (c.expected == B_OK) {
			EXPECT_EQ(info.translator, c.translator);
		}
		// Checked for failures as well: refusing data may load the modules that had to be asked,
		// but no others from kBuiltIds.
		EXPECT_EQ(loadedIds(roster), c.loaded);
		EXPECT_EQ(source.Position(), 0);
	}

	// An encode and a settings view need the module itself.
	BTranslatorRoster roster;
	ASSERT_EQ(roster.AddModules(kModules.c_str()), B_OK);
	BView* view = nullptr;
	BRect extent;
	ASSERT_EQ(roster.MakeConfigurationView(1, nullptr, &view, &extent), B_OK);
	// The view was never attached to a window, so the test has to delete it.
	delete view;
	EXPECT_EQ(loadedIds(roster), std::vector<translator_id>{1});
}

// A decoder process with some modules only: once it stops loading, data
// that asks for a module it lacks says so, and data it can judge alone
// does not.
TEST(TranslatorModules, ARosterThatStoppedLoadingSaysWhenAModuleWasMissed)
{
	struct Case {
		const char* what;
		std::string data;
		status_t expected;
		bool missed;
	};
	// Unclaimed data and data for an unloaded module both end in B_NO_TRANSLATOR. Only the
	// `missed` flag tells a final answer from one that another process with more modules might
	// improve on.
	const Case cases[] = {
	    {"JPEG, loaded", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, '\0'), B_OK, false},
	    {"TGA, loaded, asked when no signature matches", tgaHeader(), B_OK, false},
	    {"nobody's data", std::string(64, 'z'), B_NO_TRANSLATOR, false},
	    {"TIFF, not loaded", std::string("MM\0*", 4) + std::string(60, '\0'), B_NO_TRANSLATOR,
	     true},
	    {"an ISO media file: HEIF, not loaded, might claim it",
	     std::string("\0\0\0\x14"
	                 "ftypisom",
	                 12) +
	         std::string(60, '\0'),
	     B_NO_TRANSLATOR, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		BTranslatorRoster roster;
		ASSERT_EQ(roster.AddModules(kModules.c_str()), B_OK);
		// TranslatorFor loads the module, so these calls must come before StopLoadingModules.
		ASSERT_NE(roster.TranslatorFor(1), nullptr);
		ASSERT_NE(roster.TranslatorFor(5), nullptr);
		// ICO's signatures take a TGA header for a cursor's.
		ASSERT_NE(roster.TranslatorFor(12), nullptr);
		roster.StopLoadingModules();
		BMemoryIO source(c.data.data(), c.data.size());
		translator_info info{};
		EXPECT_EQ(roster.Identify(&source, nullptr, &info), c.expected);
		EXPECT_EQ(roster.ModulesMissed(), c.missed);
		// Holds in the TIFF and ISO cases too, where the data itself asks for these modules.
		EXPECT_FALSE(roster.IsLoaded(6)) << "TIFF";
		EXPECT_FALSE(roster.IsLoaded(8)) << "HEIF";
	}
}

TEST(TranslatorModules, AModuleWithoutAUsableManifestIsLoadedWhenNothingElseClaimsData)
{
	// The empty string stands for no manifest file at all: nothing is written for it below.
	for (const char* manifest : {"", "not a manifest\n"}) {
		SCOPED_TRACE(*manifest == '\0' ? "no manifest" : "a broken manifest");
		TempDir folder;
		std::filesystem::copy_file(kModules + "/gif.so", folder.PathOf("gif.so"));
		if (*manifest != '\0')
			folder.WriteFile("gif.translator", manifest);
		BTranslatorRoster roster;
		ASSERT_EQ(roster.AddModules(folder.Path().c_str()), B_OK);
		translator_id* ids = nullptr;
		int32 count = -1;
		ASSERT_EQ(roster.GetAllTranslators(&ids, &count), B_OK);
		// AddModules succeeds, but a module that nothing describes is not listed until it has been
		// loaded. The start value of -1 shows that the count was really written.
		EXPECT_EQ(count, 0);
		delete[] ids;

		const std::string gif = "GIF89a" + std::string(60, '\0');
		BMemoryIO source(gif.data(), gif.size());
		translator_info info{};
		ASSERT_EQ(roster.Identify(&source, nullptr, &info), B_OK);
		// No manifest supplied this id, so it comes from the loaded module itself. From then on
		// the roster can also answer for its name.
		EXPECT_EQ(info.translator, 3u);
		EXPECT_TRUE(roster.IsLoaded(3));
		const char* name = nullptr;
		EXPECT_EQ(roster.GetTranslatorInfo(3, &name, nullptr, nullptr), B_OK);
		EXPECT_STREQ(name, "GIF images");
	}
}

TEST(TranslatorManifest, ReadsBackWhatItWrote)
{
	TranslatorManifest manifest;
	manifest.id = 42;
	manifest.name = "Test images";
	manifest.info = "Reads what tests write";
	manifest.version = 210;
	translation_format format{};
	format.type = 'TEST';
	format.group = B_TRANSLATOR_BITMAP;
	format.quality = 0.3f;
	format.capability = 0.7f;
	strcpy(format.MIME, "image/x-test");
	strcpy(format.name, "Test image");
	manifest.inputs = {format};
	// Lists of different length, one input and two outputs, would reveal entries read back into
	// the wrong list.
	manifest.outputs = {format, format};
	// Each signature is an offset, the bytes and a mask, where an empty mask compares all bits.
	// The zero and 0xFF bytes check that binary patterns survive being written to a file, and they
	// need explicit lengths here.
	manifest.signatures = {{0, std::string("\0T\xFF", 3), ""},
	                       {8, "WXYZ", std::string("\xFF\0\xFF\x0F", 4)}};

	TempDir folder;
	std::string path = folder.PathOf("test.translator");
	ASSERT_EQ(manifest.Write(path.c_str()), B_OK);
	TranslatorManifest read;
	ASSERT_EQ(TranslatorManifest::Read(path.c_str(), &read), B_OK);
	EXPECT_EQ(read.id, 42u);
	EXPECT_EQ(read.name, manifest.name);
	EXPECT_EQ(read.info, manifest.info);
	EXPECT_EQ(read.version, 210);
	ASSERT_EQ(read.inputs.size(), 1u);
	ASSERT_EQ(read.outputs.size(), 2u);
	EXPECT_EQ(read.outputs[1].type, uint32('TEST'));
	EXPECT_FLOAT_EQ(read.outputs[1].quality, 0.3f);
	EXPECT_STREQ(read.outputs[1].MIME, "image/x-test");
	ASSERT_EQ(read.signatures.size(), 2u);
	EXPECT_EQ(read.signatures[0].bytes, std::string("\0T\xFF", 3));
	EXPECT_EQ(read.signatures[1].offset, 8);
	EXPECT_EQ(read.signatures[1].mask, std::string("\xFF\0\xFF\x0F", 4));
	// The window reaches to the end of the farthest signature: 8 + 4 = 12, against 0 + 3 for the
	// first.
	EXPECT_EQ(read.SignatureWindow(), 12u);

	struct Match {
		std::string header;
		bool matches;
	};
	// One matching signature is enough. The masked one ignores the byte under mask 0, so "?"
	// passes for X, and compares only the low four bits of the last: 0x3A and Z (0x5A) both give
	// 0x0A, while 0x4B gives 0x0B. A header shorter than the pattern does not match.
	for (const Match& m : {Match{std::string("\0T\xFF", 3), true}, Match{"\x01T\xFF", false},
	                       Match{std::string("\0T", 2), false}, Match{"........W?Y\x3A", true},
	                       Match{"........W?Y\x4B", false}}) {
		EXPECT_EQ(read.Matches(reinterpret_cast<const uint8*>(m.header.data()), m.header.size()),
		          m.matches)
		    << m.header;
	}
}

TEST(TranslatorManifest, RefusesAMalformedFile)
{
	// The smallest accepted file has the format line, an id and a name. Formats and signatures may
	// be absent.
	const std::string good = "lumo-translator\t1\nid\t3\nname\tX\n";
	// In order: an empty file, no format line, another format number, no id, an id that is no
	// number, an input with too few fields, a signature with half a byte, a mask shorter than its
	// bytes, and a negative offset.
	const char* bad[] = {
	    "",
	    "id\t3\n",
	    "lumo-translator\t2\nid\t3\n",
	    "lumo-translator\t1\nname\tX\n",
	    "lumo-translator\t1\nid\tthree\n",
	    "lumo-translator\t1\nid\t3\ninput\t1\t2\n",
	    "lumo-translator\t1\nid\t3\nsignature\t0\t4\t-\n",
	    "lumo-translator\t1\nid\t3\nsignature\t0\tabcd\tff\n",
	    "lumo-translator\t1\nid\t3\nsignature\t-1\tab\t-\n",
	};
	TempDir folder;
	TranslatorManifest manifest;
	// Reading the good text first shows that the refusals below come from the content and not from
	// the way the files are written.
	EXPECT_EQ(TranslatorManifest::Read(folder.WriteFile("good", good).c_str(), &manifest), B_OK);
	EXPECT_EQ(manifest.id, 3u);
	for (const char* text : bad) {
		SCOPED_TRACE(text);
		EXPECT_EQ(TranslatorManifest::Read(folder.WriteFile("bad", text).c_str(), &manifest),
		          B_BAD_DATA);
	}
	// Any error will do for an absent file, whereas malformed content must give exactly
	// B_BAD_DATA.
	EXPECT_NE(TranslatorManifest::Read(folder.PathOf("missing").c_str(), &manifest), B_OK);
}
