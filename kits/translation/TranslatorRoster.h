#ifndef LUMO_TRANSLATOR_ROSTER_H
#define LUMO_TRANSLATOR_ROSTER_H

// The set of installed translators, and the front door to them.
//
// Default() holds the built-in translators (BuiltinTranslators.cpp) with
// fixed ids: JPEG 1, PNG 2, GIF 3, BMP 4, TGA 5, TIFF 6, WebP 7,
// HEIF/AVIF 8, JPEG XL 9. A roster made with new BTranslatorRoster() is
// empty; tests fill it with AddTranslator.
//
// Every call may come from any thread.

#include <memory>
#include <mutex>
#include <vector>

#include <Rect.h>
#include <TranslationDefs.h>
#include <Translator.h>

class BMessage;
class BPositionIO;
class BView;

class BTranslatorRoster {
public:
	BTranslatorRoster();
	virtual ~BTranslatorRoster();
	BTranslatorRoster(const BTranslatorRoster&) = delete;
	BTranslatorRoster& operator=(const BTranslatorRoster&) = delete;

	// The process's roster of built-in translators; never deleted.
	static BTranslatorRoster* Default();

	// Takes ownership of translator (also on failure) and gives it the
	// next id (1, 2, ...). B_BAD_VALUE for null.
	status_t AddTranslator(BTranslator* translator, translator_id* outId = nullptr);
	// The same with a chosen id; B_NAME_IN_USE when it is taken.
	status_t AddTranslatorAt(BTranslator* translator, translator_id id);

	// A new array of all ids in roster order; the caller frees it with
	// delete[]. An empty roster gives B_OK, a count of 0 and nullptr.
	status_t GetAllTranslators(translator_id** outList, int32* outCount);
	// B_NO_TRANSLATOR for an unknown id; any out pointer may be null.
	status_t GetTranslatorInfo(translator_id id, const char** outName, const char** outInfo,
		int32* outVersion);
	// The translator's own arrays: the caller must not free them.
	status_t GetInputFormats(translator_id id, const translation_format** outFormats,
		int32* outCount);
	status_t GetOutputFormats(translator_id id, const translation_format** outFormats,
		int32* outCount);

	// Asks the translators in order who reads inSource (and, when wantType
	// is not 0, can produce it). The first B_OK wins; a translator that
	// says "mine but broken" ends the search with its status. B_NO_TRANSLATOR
	// when nobody claims the data. hintType and hintMIME are ignored:
	// translators judge by content. inSource is left at its start.
	status_t Identify(BPositionIO* inSource, BMessage* ioExtension, translator_info* outInfo,
		uint32 hintType = 0, const char* hintMIME = nullptr, uint32 wantType = 0);

	// Identifies inSource (unless inInfo names the translator already) and
	// translates it into wantType (0: the translator's natural direction).
	status_t Translate(BPositionIO* inSource, const translator_info* inInfo,
		BMessage* ioExtension, BPositionIO* outDestination, uint32 wantType,
		uint32 hintType = 0, const char* hintMIME = nullptr);
	// Translates with the translator named by id; B_NO_TRANSLATOR when
	// there is none or it does not take inSource.
	status_t Translate(translator_id id, BPositionIO* inSource, BMessage* ioExtension,
		BPositionIO* outDestination, uint32 wantType);

	// The translator's settings view (the caller owns *outView). Without
	// one: B_NO_TRANSLATOR or another status, and *outView stays null.
	status_t MakeConfigurationView(translator_id id, BMessage* ioExtension, BView** outView,
		BRect* outExtent);

	// Kit-internal: the translator behind id, or null. The roster keeps it.
	BTranslator* TranslatorFor(translator_id id);

private:
	struct Entry {
		translator_id id;
		std::unique_ptr<BTranslator> translator;
	};

	BTranslator* _Find(translator_id id);

	std::mutex fLock;
	std::vector<Entry> fEntries;
	translator_id fNextId = 1;
};

#endif
