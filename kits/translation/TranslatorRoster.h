#ifndef LUMO_TRANSLATOR_ROSTER_H
#define LUMO_TRANSLATOR_ROSTER_H

// The set of installed translators, and the front door to them.
//
// Default() holds the translator modules of one folder, each with its fixed
// id (see README.md): every folder named in LUMO_TRANSLATOR_PATH (colon
// separated) when it is set, else the first of `translators/` beside the
// executable (the build tree) and the installed folder that holds any.
// The roster reads the modules' manifests and answers every question about
// translators and formats from them; a module is loaded the first time
// data matching its signatures is identified, or when its translator is
// asked for itself (an encode, a settings view, TranslatorFor). A module
// without a manifest is loaded when no other translator claims the data.
//
// A roster made with new BTranslatorRoster() is empty; tests fill it with
// AddTranslator and AddModules.
//
// Every call may come from any thread.

#include <memory>
#include <mutex>
#include <string>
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

	// The process's roster of installed translator modules; never deleted.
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

	// Adds the modules of folder (kit extension): each `<name>.so` with its
	// manifest `<name>.translator`, and those without one, loaded only
	// when nothing else claims data. A module whose id is taken is passed
	// over. B_OK when the folder could be read.
	status_t AddModules(const char* folder);
	// Kit extension, for tests: whether the translator behind id is loaded.
	bool IsLoaded(translator_id id);
	// Kit-internal: the folders Default() takes its modules from, as
	// LUMO_TRANSLATOR_PATH would name them (the decoder process, installed
	// elsewhere, is told them).
	static std::string DefaultFolders();

	// Asks the translators who reads inSource (and, when wantType is not 0,
	// can produce it): those whose signatures match the data's first bytes
	// (or, for a bitmap stream, those that write), then, only when none of
	// them claims it, those that declare no signature. Of the translators
	// that say B_OK, the one with the highest quality x capability wins,
	// roster order breaking ties. When none says B_OK, the first "mine but
	// broken" status is returned (and the data is not handed on to the
	// translators without signatures), else B_NO_TRANSLATOR. hintType and
	// hintMIME are ignored: translators judge by content. inSource is left
	// at its start.
	status_t Identify(BPositionIO* inSource, BMessage* ioExtension, translator_info* outInfo,
	                  uint32 hintType = 0, const char* hintMIME = nullptr, uint32 wantType = 0);

	// Identifies inSource (unless inInfo names the translator already) and
	// translates it into wantType (0: the translator's natural direction).
	status_t Translate(BPositionIO* inSource, const translator_info* inInfo, BMessage* ioExtension,
	                   BPositionIO* outDestination, uint32 wantType, uint32 hintType = 0,
	                   const char* hintMIME = nullptr);
	// Translates with the translator named by id; B_NO_TRANSLATOR when
	// there is none or it does not take inSource.
	status_t Translate(translator_id id, BPositionIO* inSource, BMessage* ioExtension,
	                   BPositionIO* outDestination, uint32 wantType);

	// The translator's settings view (the caller owns *outView). Without
	// one: B_NO_TRANSLATOR or another status, and *outView stays null.
	status_t MakeConfigurationView(translator_id id, BMessage* ioExtension, BView** outView,
	                               BRect* outExtent);

	// Kit-internal: the translator behind id (its module loaded if need
	// be), or null. The roster keeps it.
	BTranslator* TranslatorFor(translator_id id);
	// Kit-internal, for a decoder process that has loaded the modules it
	// means to use: no module is loaded from now on, and ModulesMissed()
	// says whether data has since asked for a translator whose module was
	// not loaded (so the roster's answer may not be the one a roster with
	// every module would give).
	void StopLoadingModules();
	bool ModulesMissed();

private:
	struct Entry;

	Entry* _Find(translator_id id);
	void _Insert(std::unique_ptr<Entry> entry);
	BTranslator* _Load(Entry& entry);
	void _LoadUnlisted();
	status_t _GetFormats(translator_id id, bool outputs, const translation_format** outFormats,
	                     int32* outCount);
	status_t _Ask(std::vector<Entry*>& asked, BPositionIO* source, BMessage* ioExtension,
	              uint32 wantType, translator_info* best, status_t* firstError);

	std::mutex fLock;
	std::vector<std::unique_ptr<Entry>> fEntries; // in id order
	std::vector<std::string> fUnlisted;           // modules without a manifest
	size_t fSignatureWindow = 0;
	translator_id fNextId = 1;
	bool fLoadingStopped = false;
	bool fModulesMissed = false;
};

#endif
