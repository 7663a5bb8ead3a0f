// The roster's rules that the viewer's open, save and format menu rely on,
// checked with fake translators.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <DataIO.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

namespace {

// These are multi-character constants, packed into one uint32 each. The two differ so that a test
// can tell which translator's format it got back.
const uint32 kFakeFormat = 'FAKE';
const uint32 kOtherFormat = 'OTHR';

// Value initialisation zeroes the whole struct before the fields are set. The names go in through
// strcpy into the struct's fixed arrays, so both must be short enough to fit with their
// terminator.
translation_format format(uint32 type, const char* name, uint32 group = B_TRANSLATOR_BITMAP)
{
	translation_format f{};
	f.type = type;
	f.group = group;
	f.quality = 0.5f;
	f.capability = 0.5f;
	strcpy(f.MIME, "image/x-fake");
	strcpy(f.name, name);
	return f;
}

// Claims data that starts with its tag byte; answers Identify with
// `verdict` then. Records what it was asked.
class FakeTranslator : public BTranslator {
public:
	// The input list is the same for each fake, a single kFakeFormat entry. Fakes therefore differ
	// only in tag, outputs, verdict and score.
	FakeTranslator(char tag, std::vector<translation_format> outputs,
		status_t verdict = B_OK, float score = 0.5f)
		: fTag(tag), fOutputs(std::move(outputs)), fVerdict(verdict), fScore(score)
	{
		fInputs.push_back(format(kFakeFormat, "Fake"));
	}

	const char* TranslatorName() const override { return "Fake"; }
	const char* TranslatorInfo() const override { return "A translator for tests"; }
	int32 TranslatorVersion() const override { return 123; }
	const translation_format* InputFormats(int32* count) const override
	{
		*count = int32(fInputs.size());
		// The pointer leads into the vector's own storage. It stays valid because the vector is
		// filled in the constructor and not changed afterwards.
		return fInputs.data();
	}
	const translation_format* OutputFormats(int32* count) const override
	{
		*count = int32(fOutputs.size());
		return fOutputs.data();
	}
	// The call and the stream position are recorded before anything is read, so a refused call
	// leaves its trace too. A wrong first byte gives B_NO_TRANSLATOR, while a matching one gives
	// the verdict the test asked for.
	status_t Identify(BPositionIO* source, const translation_format*, BMessage*,
		translator_info* info, uint32) override
	{
		identifyCalls++;
		positionsSeen.push_back(source->Position());
		char first = 0;
		// Reads, so that the next translator would see a moved stream if
		// the roster did not rewind it.
		if (source->Read(&first, 1) != 1 || first != fTag)
			return B_NO_TRANSLATOR;
		// A verdict other than B_OK plays a translator that knows the format but finds the data
		// broken. It returns before `info` is touched.
		if (fVerdict != B_OK)
			return fVerdict;
		info->type = kFakeFormat;
		info->group = B_TRANSLATOR_BITMAP;
		// With capability fixed at 1, quality times capability equals the score: 0.7 x 1.0 ranks
		// as 0.7.
		info->quality = fScore;
		info->capability = 1.0f;
		strcpy(info->name, "Fake");
		return B_OK;
	}
	// Reads nothing from the source and only notes where it stands. The output is two fixed bytes,
	// so a test can tell from the length that this method ran, and a short write becomes
	// B_IO_ERROR.
	status_t Translate(BPositionIO* source, const translator_info*, BMessage*, uint32 outType,
		BPositionIO* destination) override
	{
		translateCalls++;
		lastOutType = outType;
		positionsSeen.push_back(source->Position());
		return destination->Write("ok", 2) == 2 ? B_OK : B_IO_ERROR;
	}

	// The recorded values are public because the tests keep a raw pointer to the fake after adding
	// it. They read them while the roster is still in scope.
	int identifyCalls = 0;
	int translateCalls = 0;
	uint32 lastOutType = 0;
	// Identify and Translate both append here, so the last entry belongs to whichever ran most
	// recently.
	std::vector<off_t> positionsSeen;

private:
	char fTag;
	std::vector<translation_format> fInputs;
	std::vector<translation_format> fOutputs;
	status_t fVerdict;
	float fScore;
};

// Reduces a format array to its types, so that a whole list, order included, can be compared in
// one EXPECT_EQ.
std::vector<uint32> typesOf(const translation_format* formats, int32 count)
{
	std::vector<uint32> types;
	for (int32 i = 0; i < count; i++)
		types.push_back(formats[i].type);
	return types;
}

} // namespace

TEST(TranslationRoster, ListsTranslatorsAndTheirOwnFormatArrays)
{
	BTranslatorRoster roster;
	auto* first = new FakeTranslator('a', {format(kFakeFormat, "Fake")});
	auto* second = new FakeTranslator('b', {format(kOtherFormat, "Other")});
	translator_id firstId = 0, secondId = 0;
	ASSERT_EQ(roster.AddTranslator(first, &firstId), B_OK);
	ASSERT_EQ(roster.AddTranslator(second, &secondId), B_OK);
	// Ids are handed out from 1 in the order of adding, which leaves 0 free to mean no translator.
	EXPECT_EQ(firstId, 1u);
	EXPECT_EQ(secondId, 2u);

	translator_id* ids = nullptr;
	int32 count = 0;
	ASSERT_EQ(roster.GetAllTranslators(&ids, &count), B_OK);
	ASSERT_EQ(count, 2);
	EXPECT_EQ(ids[0], 1u);
	EXPECT_EQ(ids[1], 2u);
	delete[] ids; // the caller's array, freed as one

	const translation_format* formats = nullptr;
	ASSERT_EQ(roster.GetOutputFormats(secondId, &formats, &count), B_OK);
	int32 own = 0;
	// This compares addresses, not contents: a copy with equal entries would fail.
	EXPECT_EQ(formats, second->OutputFormats(&own)) << "the roster hands out the translator's array";
	EXPECT_EQ(count, 1);

	const char* name = nullptr;
	int32 version = 0;
	EXPECT_EQ(roster.GetTranslatorInfo(firstId, &name, nullptr, &version), B_OK);
	EXPECT_STREQ(name, "Fake");
	EXPECT_EQ(version, 123);

	EXPECT_EQ(roster.GetTranslatorInfo(99, &name, nullptr, nullptr), B_NO_TRANSLATOR);
	// `formats` and `count` still hold the second translator's array and 1 from above, so the next
	// two checks show that a failed lookup resets both.
	EXPECT_EQ(roster.GetOutputFormats(0, &formats, &count), B_NO_TRANSLATOR);
	EXPECT_EQ(formats, nullptr);
	EXPECT_EQ(count, 0);
	EXPECT_EQ(roster.AddTranslator(nullptr), B_BAD_VALUE);
	// Id 2 already belongs to `second`, so asking for it explicitly must fail and not replace that
	// translator.
	EXPECT_EQ(roster.AddTranslatorAt(new FakeTranslator('c', {}), 2), B_NAME_IN_USE);
}

TEST(TranslationRoster, EmptyRosterHasNoTranslators)
{
	BTranslatorRoster roster;
	// Both results start with values the roster must not leave behind. The checks pass only if it
	// writes null and 0 itself.
	translator_id* ids = reinterpret_cast<translator_id*>(1);
	int32 count = -1;
	EXPECT_EQ(roster.GetAllTranslators(&ids, &count), B_OK);
	EXPECT_EQ(ids, nullptr);
	EXPECT_EQ(count, 0);
}

// The three shapes of output list the save panel and the save have to
// cope with: the roster keeps each list in its order, and a save asking
// for the first output type gets exactly that type to the translator.
TEST(TranslationRoster, OutputListsKeepTheirOrderAndTheWantedTypeReachesTheTranslator)
{
	struct Case {
		const char* what;
		std::vector<translation_format> outputs;
	};
	const Case cases[] = {
		{"bitmap first, then its own format",
			{format(B_TRANSLATOR_BITMAP, "Bitmap"), format(kFakeFormat, "Fake")}},
		{"only the bitmap format", {format(B_TRANSLATOR_BITMAP, "Bitmap")}},
		{"several formats of its own",
			{format(kFakeFormat, "Fake"), format(kOtherFormat, "Other"),
				format(B_TRANSLATOR_BITMAP, "Bitmap")}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		BTranslatorRoster roster;
		auto* fake = new FakeTranslator('x', c.outputs);
		translator_id id = 0;
		// The fake holds its own copy of the outputs, so the list expected below is built from the
		// table and not from what the roster returned.
		ASSERT_EQ(roster.AddTranslator(fake, &id), B_OK);

		const translation_format* formats = nullptr;
		int32 count = 0;
		ASSERT_EQ(roster.GetOutputFormats(id, &formats, &count), B_OK);
		std::vector<uint32> expected;
		for (const translation_format& f : c.outputs)
			expected.push_back(f.type);
		EXPECT_EQ(typesOf(formats, count), expected);

		const char data[] = "x-data";
		BMemoryIO source(data, sizeof(data));
		BMallocIO destination;
		// Naming the translator by id means no prior Identify result is needed. In the first case
		// the type asked for is B_TRANSLATOR_BITMAP, in the other two it is the first entry of
		// those lists.
		EXPECT_EQ(roster.Translate(id, &source, nullptr, &destination, formats[0].type), B_OK);
		EXPECT_EQ(fake->lastOutType, formats[0].type);
		EXPECT_EQ(destination.BufferLength(), 2u);
	}
}

TEST(TranslationRoster, IdentifyTakesTheBestClaimAndReportsABrokenFileWhenNobodyClaimsIt)
{
	const std::vector<translation_format> outputs
		= {format(kFakeFormat, "Fake"), format(B_TRANSLATOR_BITMAP, "Bitmap")};
	struct Case {
		const char* what;
		std::vector<std::pair<status_t, float>> verdicts; // each translator's answer and score
		status_t expected;
		size_t winner; // index into verdicts, when expected is B_OK
	};
	// In the first case the scores 0.3, 0.7 and 0.5 make index 1 the winner. In the last one both
	// translators call the data broken with different codes, and the first one's code is the one
	// reported.
	const Case cases[] = {
		{"the higher quality x capability wins", {{B_OK, 0.3f}, {B_OK, 0.7f}, {B_OK, 0.5f}}, B_OK,
			1},
		{"roster order breaks a tie", {{B_OK, 0.5f}, {B_OK, 0.5f}}, B_OK, 0},
		{"a claim beats another's broken verdict", {{B_ILLEGAL_DATA, 0}, {B_OK, 0.1f}}, B_OK, 1},
		{"broken when nobody claims it", {{B_ILLEGAL_DATA, 0}, {B_BAD_DATA, 0}}, B_ILLEGAL_DATA,
			0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		BTranslatorRoster roster;
		auto* notMine = new FakeTranslator('n', outputs);
		// This one refuses the data and takes id 1, so the fake at index i gets id i + 2. An index
		// mistaken for an id would show up.
		roster.AddTranslator(notMine);
		std::vector<FakeTranslator*> fakes;
		std::vector<translator_id> ids;
		for (auto [verdict, score] : c.verdicts) {
			fakes.push_back(new FakeTranslator('b', outputs, verdict, score));
			// The slot must exist before its address is passed. A later push_back may move the
			// vector, so that address is good for this one call only.
			ids.push_back(0);
			roster.AddTranslator(fakes.back(), &ids.back());
		}

		const char data[] = "..b-file";
		BMemoryIO source(data, sizeof(data));
		source.Seek(2, SEEK_SET); // the data starts where the caller left the stream
		translator_info info{};
		ASSERT_EQ(roster.Identify(&source, nullptr, &info), c.expected);
		if (c.expected == B_OK) {
			EXPECT_EQ(info.translator, ids[c.winner]);
		}
		// One entry of 2 means that each fake was asked exactly once, from the caller's position.
		// The fakes before it had each moved the stream on to 3, and a claim does not keep later
		// ones from being asked.
		for (FakeTranslator* fake : fakes)
			EXPECT_EQ(fake->positionsSeen, std::vector<off_t>{2});
		EXPECT_EQ(source.Position(), 2);

		BMallocIO destination;
		// Without an info the roster has to find the translator itself, so the result matches
		// Identify's, failures included. This must come after the check of positionsSeen, because
		// the winner's Translate adds an entry.
		EXPECT_EQ(roster.Translate(&source, nullptr, nullptr, &destination, B_TRANSLATOR_BITMAP),
			c.expected);
		for (size_t i = 0; i < fakes.size(); i++) {
			bool translates = c.expected == B_OK && i == c.winner;
			EXPECT_EQ(fakes[i]->translateCalls, translates ? 1 : 0);
		}
	}

	BTranslatorRoster roster;
	roster.AddTranslator(new FakeTranslator('n', outputs));
	const char other[] = "zzz";
	BMemoryIO unknown(other, sizeof(other));
	translator_info info{};
	// The only translator does not recognise the data at all, which is reported differently from
	// data that is recognised but broken.
	EXPECT_EQ(roster.Identify(&unknown, nullptr, &info), B_NO_TRANSLATOR);
}

TEST(TranslationRoster, IdentifyWithAWantedTypeSkipsTranslatorsThatCannotMakeIt)
{
	BTranslatorRoster roster;
	// Both fakes claim the same data with the same score, so roster order would favour this one.
	// Only the wanted type makes the other win.
	auto* fakeOnly = new FakeTranslator('x', {format(kFakeFormat, "Fake")});
	auto* other = new FakeTranslator('x', {format(kOtherFormat, "Other")});
	roster.AddTranslator(fakeOnly);
	translator_id otherId = 0;
	roster.AddTranslator(other, &otherId);

	const char data[] = "x";
	BMemoryIO source(data, sizeof(data));
	translator_info info{};
	ASSERT_EQ(roster.Identify(&source, nullptr, &info, 0, nullptr, kOtherFormat), B_OK);
	EXPECT_EQ(info.translator, otherId);
	// Zero calls shows that the output list is checked before the data is offered, not after a
	// claim.
	EXPECT_EQ(fakeOnly->identifyCalls, 0);

	BMallocIO destination;
	ASSERT_EQ(roster.Translate(&source, nullptr, nullptr, &destination, kOtherFormat), B_OK);
	EXPECT_EQ(other->translateCalls, 1);
	EXPECT_EQ(other->positionsSeen.back(), 0) << "Translate sees the data from its start";
}

TEST(TranslationRoster, ConfigurationViewIsAbsentWithoutOne)
{
	BTranslatorRoster roster;
	translator_id id = 0;
	roster.AddTranslator(new FakeTranslator('x', {}), &id);
	// An invalid non-null start value shows that the roster itself sets the view to null on
	// failure. It must not be dereferenced.
	BView* view = reinterpret_cast<BView*>(1);
	BRect extent(0, 0, 239, 239);
	EXPECT_EQ(roster.MakeConfigurationView(id, nullptr, &view, &extent), B_NO_TRANSLATOR);
	EXPECT_EQ(view, nullptr);
	view = reinterpret_cast<BView*>(1);
	EXPECT_EQ(roster.MakeConfigurationView(0, nullptr, &view, &extent), B_NO_TRANSLATOR);
	EXPECT_EQ(view, nullptr);
}

// The built-in table: fixed ids, and every output list in the order the
// save panel expects (own formats, then the bitmap stream; a read-only
// translator offers only the bitmap stream).
TEST(TranslationRoster, DefaultRosterHasTheBuiltInTranslatorsUnderFixedIds)
{
	struct Expected {
		translator_id id;
		uint32 own; // 0: reads only
	};
	const Expected expected[] = {
		{1, B_JPEG_FORMAT},
		{2, B_PNG_FORMAT},
		{3, 0},
		{4, B_BMP_FORMAT},
		{5, B_TGA_FORMAT},
	};
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	// Default() returns the same object each time, so a change made to it in one test would be
	// seen by others in the same process. This test only reads from it.
	EXPECT_EQ(roster, BTranslatorRoster::Default());
	for (const Expected& e : expected) {
		SCOPED_TRACE(e.id);
		const translation_format* formats = nullptr;
		int32 count = 0;
		ASSERT_EQ(roster->GetOutputFormats(e.id, &formats, &count), B_OK);
		ASSERT_GE(count, 1);
		if (e.own != 0) {
			ASSERT_EQ(count, 2);
			EXPECT_EQ(formats[0].type, e.own);
			EXPECT_EQ(formats[0].group, uint32(B_TRANSLATOR_BITMAP));
			EXPECT_GT(strlen(formats[0].name), 0u);
		} else {
			EXPECT_EQ(count, 1);
		}
		// The last entry is checked for both kinds: index 1 after a format of its own, index 0 for
		// a translator that only reads.
		EXPECT_EQ(formats[count - 1].type, uint32(B_TRANSLATOR_BITMAP));
	}
}
