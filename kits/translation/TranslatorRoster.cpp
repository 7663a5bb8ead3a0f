/*
 * Keeps the process's list of translators and picks one for a stream, loading modules as late as
 * it can. AddModules() reads manifests only; Identify() uses them to narrow the candidates, and
 * _Load() opens a module when its translator is first needed. Translate() runs the chosen
 * translator, identifying the stream first if the caller has not. fLock guards the entries, the
 * unlisted modules and the loading flags, while translators identify and translate outside it.
 * Entries are added but not removed, so pointers to them outlast the lock.
 */
#include <TranslatorRoster.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <DataIO.h>
#include <TranslatorFormats.h>
#include <TranslatorManifest.h>
#include <TranslatorModule.h>

// An entry without a manifest must have its translator from the start: the name and format queries
// use it unchecked. One with a manifest can answer those queries before its module is loaded.
struct BTranslatorRoster::Entry {
	translator_id id = 0;
	std::unique_ptr<BTranslator> translator;      // null until its module is loaded
	std::unique_ptr<TranslatorManifest> manifest; // null for a translator added as such
	std::string module;                           // the module's path, when it has one
	bool failed = false;                          // the module would not load: asked no more
};

namespace {

// Every translator sees the stream from where the caller left it.
class Rewinder {
public:
	// Borrows the stream, which must outlive it, and takes the current position as the start. The
	// destructor seeks back as well, so early returns also leave the stream where it was.
	explicit Rewinder(BPositionIO* stream) : fStream(stream), fStart(stream->Position()) {}
	~Rewinder() { Rewind(); }
	void Rewind() { fStream->Seek(fStart, SEEK_SET); }

private:
	BPositionIO* fStream;
	off_t fStart;
};

// Asks the live translator what TranslatorManifest::Produces() asks the manifest, so that entries
// without a manifest are filtered by output type too.
bool producesType(BTranslator* translator, uint32 type)
{
	if (type == 0)
		return true;
	int32 count = 0;
	const translation_format* formats = translator->OutputFormats(&count);
	for (int32 i = 0; formats != nullptr && i < count; i++) {
		if (formats[i].type == type)
			return true;
	}
	return false;
}

// The text must be longer than the suffix: a file called just ".so" does not count, and cutting
// the suffix off leaves a name.
bool endsWith(const std::string& text, const char* suffix)
{
	size_t length = strlen(suffix);
	return text.size() > length && text.compare(text.size() - length, length, suffix) == 0;
}

bool isFile(const std::string& path)
{
	struct stat info;
	// stat() follows symbolic links, so a link to a module counts as a file.
	return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The module's translator, or null (said on stderr: a module that does not
// load is an installation fault the user should hear of). The module stays
// loaded for the life of the process, as its translator's code does.
std::unique_ptr<BTranslator> loadModule(const std::string& path, translator_id expected,
                                        translator_id* outId)
{
	// Lazily bound: a module's codec stack (ICU under librsvg, libraw's,
	// libheif's encoders) brings thousands of functions a decode never
	// calls, and binding them all up front costs a decoder process a fifth
	// of its start. Binding later makes no system call, so it works under
	// the decoder's seccomp filter too.
	void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
	if (handle == nullptr) {
		fprintf(stderr, "translator module %s: %s\n", path.c_str(), dlerror());
		return nullptr;
	}
	auto entry =
	    reinterpret_cast<translator_module_entry>(dlsym(handle, LUMO_TRANSLATOR_MODULE_ENTRY));
	const translator_module* module = entry != nullptr ? entry() : nullptr;
	// Each test leans on the one before it: the id and instantiate() are used only once the ABI
	// number agrees. An expected id of 0 means there is no manifest to compare with, as for
	// unlisted modules.
	const char* problem = nullptr;
	if (module == nullptr)
		problem = "not a translator module";
	else if (module->abi != LUMO_TRANSLATOR_MODULE_ABI)
		problem = "built for another version of the translation kit";
	else if (expected != 0 && module->id != expected)
		problem = "its id differs from its manifest's";
	BTranslator* translator = problem == nullptr ? module->instantiate() : nullptr;
	if (problem == nullptr && translator == nullptr)
		problem = "its translator could not be made";
	// A problem means that no translator exists, so nothing still needs the module's code when it
	// is closed. On success the handle is dropped without closing.
	if (problem != nullptr) {
		fprintf(stderr, "translator module %s: %s\n", path.c_str(), problem);
		dlclose(handle);
		return nullptr;
	}
	*outId = module->id;
	return std::unique_ptr<BTranslator>(translator);
}

std::string executableFolder()
{
	char path[4096];
	// readlink() writes no terminator, so one byte is kept free for it. Any failure gives an empty
	// string, and defaultFolders() then leaves out the folders relative to the program.
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return "";
	path[length] = '\0';
	char* slash = strrchr(path, '/');
	if (slash == nullptr)
		return "";
	*slash = '\0';
	return path;
}

// Judges by file names alone and opens no module. A folder that cannot be opened counts as holding
// none.
bool holdsModules(const std::string& folder)
{
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr)
		return false;
	bool found = false;
	while (dirent* item = readdir(dir)) {
		std::string name = item->d_name;
		if (endsWith(name, ".so") || endsWith(name, ".translator")) {
			found = true;
			break;
		}
	}
	closedir(dir);
	return found;
}

// LUMO_TRANSLATOR_PATH, when not empty, replaces the built-in candidates altogether and all its
// folders are used. Without it, only the first candidate that holds modules is taken, so sets are
// not mixed.
std::vector<std::string> defaultFolders()
{
	std::vector<std::string> folders;
	if (const char* path = getenv("LUMO_TRANSLATOR_PATH"); path != nullptr && *path != '\0') {
		std::string list = path;
		size_t start = 0;
		// Empty items are skipped: "a::b" gives a and b. After the trailing colon of "a:" start
		// equals the size, which substr() still allows and answers with an empty string.
		while (start <= list.size()) {
			size_t colon = list.find(':', start);
			std::string folder =
			    list.substr(start, colon == std::string::npos ? colon : colon - start);
			if (!folder.empty())
				folders.push_back(folder);
			if (colon == std::string::npos)
				break;
			start = colon + 1;
		}
		return folders;
	}
	// A build tree's programs find the modules built beside them, so that
	// they never pick up an older installed set.
	std::string here = executableFolder();
	std::vector<std::string> candidates;
	if (!here.empty()) {
		candidates.push_back(here + "/translators");
		candidates.push_back(here + "/" LUMO_TRANSLATOR_DIR_FROM_BIN);
	}
	candidates.push_back(LUMO_TRANSLATOR_INSTALL_DIR);
	for (const std::string& candidate : candidates) {
		if (holdsModules(candidate)) {
			folders.push_back(candidate);
			break;
		}
	}
	return folders;
}

const uint32 kBitmapMagic = B_TRANSLATOR_BITMAP;

} // namespace

// Gives the folders Default() searches, joined in the form LUMO_TRANSLATOR_PATH takes, or an empty
// string when there are none.
std::string BTranslatorRoster::DefaultFolders()
{
	std::string list;
	for (const std::string& folder : defaultFolders())
		list += (list.empty() ? "" : ":") + folder;
	return list;
}

BTranslatorRoster::BTranslatorRoster() = default;

BTranslatorRoster::~BTranslatorRoster() = default;

BTranslatorRoster* BTranslatorRoster::Default()
{
	// Made on first use and kept for the life of the process: windows of
	// other threads may still hold its format arrays at exit.
	static BTranslatorRoster* roster = [] {
		// The language runs this initializer once even if several threads arrive together. Folders
		// are added in search order, so a manifest in an earlier one wins an id that a later one
		// repeats.
		auto* r = new BTranslatorRoster();
		for (const std::string& folder : defaultFolders())
			r->AddModules(folder.c_str());
		return r;
	}();
	return roster;
}

// The caller holds fLock and has made sure that the id is free. The vector holds pointers to
// entries, so inserting in the middle moves no Entry that another thread is using.
void BTranslatorRoster::_Insert(std::unique_ptr<Entry> entry)
{
	if (entry->manifest != nullptr)
		fSignatureWindow = std::max(fSignatureWindow, entry->manifest->SignatureWindow());
	// Keeps fNextId above every id in the list: after id 7 is inserted the next free one is at
	// least 8, and AddTranslator() can take it without a search.
	if (entry->id >= fNextId)
		fNextId = entry->id + 1;
	// Keep the list in id order whatever order the ids come in.
	auto it = fEntries.begin();
	while (it != fEntries.end() && (*it)->id < entry->id)
		++it;
	fEntries.insert(it, std::move(entry));
}

// On success the roster owns the translator and deletes it with the entry.
status_t BTranslatorRoster::AddTranslator(BTranslator* translator, translator_id* outId)
{
	if (translator == nullptr)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> lock(fLock);
	auto entry = std::make_unique<Entry>();
	entry->id = fNextId;
	entry->translator.reset(translator);
	if (outId != nullptr)
		*outId = entry->id;
	_Insert(std::move(entry));
	return B_OK;
}

status_t BTranslatorRoster::AddTranslatorAt(BTranslator* translator, translator_id id)
{
	// Ownership passes at once, even when the call fails: with id 0 or an id in use the translator
	// is deleted, and the caller must not touch it again. Being declared before the lock, it is
	// destroyed after the lock is released.
	std::unique_ptr<BTranslator> owned(translator);
	if (translator == nullptr || id == 0)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> lock(fLock);
	if (_Find(id) != nullptr)
		return B_NAME_IN_USE;
	auto entry = std::make_unique<Entry>();
	entry->id = id;
	entry->translator = std::move(owned);
	_Insert(std::move(entry));
	return B_OK;
}

// Runs no module code; it only reads manifests and notes paths. The folder is listed before taking
// the lock, but the manifests are read under it.
status_t BTranslatorRoster::AddModules(const char* folder)
{
	if (folder == nullptr)
		return B_BAD_VALUE;
	DIR* dir = opendir(folder);
	if (dir == nullptr)
		return B_ENTRY_NOT_FOUND;
	std::vector<std::string> names;
	while (dirent* item = readdir(dir))
		names.push_back(item->d_name);
	closedir(dir);
	// Sorted, so that which of two modules with one id wins does not hang
	// on the order the file system lists them in.
	std::sort(names.begin(), names.end());

	std::lock_guard<std::mutex> lock(fLock);
	for (const std::string& name : names) {
		std::string path = std::string(folder) + "/" + name;
		// A module with a manifest beside it is handled when the loop reaches the manifest: png.so
		// is skipped if png.translator exists. Alone, it goes to fUnlisted, which Identify() turns
		// to last.
		if (endsWith(name, ".so")) {
			std::string manifest = path.substr(0, path.size() - 3) + ".translator";
			if (!isFile(manifest) && isFile(path))
				fUnlisted.push_back(path);
			continue;
		}
		if (!endsWith(name, ".translator"))
			continue;
		auto entry = std::make_unique<Entry>();
		entry->manifest = std::make_unique<TranslatorManifest>();
		entry->module = path.substr(0, path.size() - strlen(".translator")) + ".so";
		if (TranslatorManifest::Read(path.c_str(), entry->manifest.get()) != B_OK) {
			fprintf(stderr,
			        "translator manifest %s: unreadable, its module is loaded when "
			        "nothing else claims data\n",
			        path.c_str());
			if (isFile(entry->module))
				fUnlisted.push_back(entry->module);
			continue;
		}
		entry->id = entry->manifest->id;
		// A manifest without its module is passed over, and so is an id already present: the first
		// one added stays.
		if (!isFile(entry->module) || _Find(entry->id) != nullptr)
			continue;
		_Insert(std::move(entry));
	}
	return B_OK;
}

// The caller holds fLock.
BTranslatorRoster::Entry* BTranslatorRoster::_Find(translator_id id)
{
	for (auto& entry : fEntries) {
		if (entry->id == id)
			return entry.get();
	}
	return nullptr;
}

// The caller holds fLock, so other users of the roster wait while a module is opened. Returns null
// for a module that failed before, without trying it again.
BTranslator* BTranslatorRoster::_Load(Entry& entry)
{
	if (entry.translator != nullptr || entry.failed || entry.module.empty())
		return entry.translator.get();
	// Reached only when a module would really have to be opened, so translators already loaded go
	// on working after StopLoadingModules(). The flag lets the caller learn that an answer may
	// have lacked one.
	if (fLoadingStopped) {
		fModulesMissed = true;
		return nullptr;
	}
	translator_id id = 0;
	entry.translator = loadModule(entry.module, entry.id, &id);
	entry.failed = entry.translator == nullptr;
	return entry.translator.get();
}

// The caller holds fLock. The new entries get no manifest, so from then on Identify() asks them
// about every stream.
void BTranslatorRoster::_LoadUnlisted()
{
	if (fLoadingStopped) {
		fModulesMissed = fModulesMissed || !fUnlisted.empty();
		return;
	}
	std::vector<std::string> modules;
	// Emptying the list first means each module is tried once, whether it loads or not.
	modules.swap(fUnlisted);
	for (const std::string& path : modules) {
		translator_id id = 0;
		std::unique_ptr<BTranslator> translator = loadModule(path, 0, &id);
		// A module whose id is taken loses its translator here but stays mapped in the process.
		if (translator == nullptr || id == 0 || _Find(id) != nullptr)
			continue;
		auto entry = std::make_unique<Entry>();
		entry->id = id;
		entry->translator = std::move(translator);
		entry->module = path;
		_Insert(std::move(entry));
	}
}

bool BTranslatorRoster::IsLoaded(translator_id id)
{
	std::lock_guard<std::mutex> lock(fLock);
	Entry* entry = _Find(id);
	return entry != nullptr && entry->translator != nullptr;
}

// The roster keeps ownership. Null means an unknown id, a module that would not load, or one not
// yet loaded when loading was stopped.
BTranslator* BTranslatorRoster::TranslatorFor(translator_id id)
{
	std::lock_guard<std::mutex> lock(fLock);
	Entry* entry = _Find(id);
	return entry != nullptr ? _Load(*entry) : nullptr;
}

void BTranslatorRoster::StopLoadingModules()
{
	std::lock_guard<std::mutex> lock(fLock);
	// Nothing here clears this again, so any translator needed later must be loaded beforehand,
	// for instance with TranslatorFor().
	fLoadingStopped = true;
}

bool BTranslatorRoster::ModulesMissed()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fModulesMissed;
}

// Gives a snapshot of the ids in ascending order, which the caller frees with delete[]. An empty
// roster gives B_OK with a null list and a count of 0.
status_t BTranslatorRoster::GetAllTranslators(translator_id** outList, int32* outCount)
{
	if (outList == nullptr || outCount == nullptr)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> lock(fLock);
	*outList = nullptr;
	*outCount = int32(fEntries.size());
	if (fEntries.empty())
		return B_OK;
	translator_id* list = new (std::nothrow) translator_id[fEntries.size()];
	if (list == nullptr) {
		*outCount = 0;
		return B_NO_MEMORY;
	}
	for (size_t i = 0; i < fEntries.size(); i++)
		list[i] = fEntries[i]->id;
	*outList = list;
	return B_OK;
}

// The texts belong to the manifest or the translator and must not be freed. Null out parameters
// are skipped, and an entry with a manifest answers without loading its module.
status_t BTranslatorRoster::GetTranslatorInfo(translator_id id, const char** outName,
                                              const char** outInfo, int32* outVersion)
{
	std::lock_guard<std::mutex> lock(fLock);
	Entry* entry = _Find(id);
	if (entry == nullptr)
		return B_NO_TRANSLATOR;
	if (const TranslatorManifest* manifest = entry->manifest.get()) {
		if (outName != nullptr)
			*outName = manifest->name.c_str();
		if (outInfo != nullptr)
			*outInfo = manifest->info.c_str();
		if (outVersion != nullptr)
			*outVersion = manifest->version;
		return B_OK;
	}
	BTranslator* translator = entry->translator.get();
	if (outName != nullptr)
		*outName = translator->TranslatorName();
	if (outInfo != nullptr)
		*outInfo = translator->TranslatorInfo();
	if (outVersion != nullptr)
		*outVersion = translator->TranslatorVersion();
	return B_OK;
}

status_t BTranslatorRoster::GetInputFormats(translator_id id, const translation_format** outFormats,
                                            int32* outCount)
{
	return _GetFormats(id, false, outFormats, outCount);
}

status_t BTranslatorRoster::GetOutputFormats(translator_id id,
                                             const translation_format** outFormats, int32* outCount)
{
	return _GetFormats(id, true, outFormats, outCount);
}

// From the manifest when there is one, so that listing loads no module.
status_t BTranslatorRoster::_GetFormats(translator_id id, bool outputs,
                                        const translation_format** outFormats, int32* outCount)
{
	if (outFormats == nullptr || outCount == nullptr)
		return B_BAD_VALUE;
	*outFormats = nullptr;
	*outCount = 0;
	// The lock covers the lookup only. The array returned outlives it because neither the entry
	// nor its manifest is changed once inserted.
	std::lock_guard<std::mutex> lock(fLock);
	Entry* entry = _Find(id);
	if (entry == nullptr)
		return B_NO_TRANSLATOR;
	if (entry->manifest != nullptr) {
		const std::vector<translation_format>& formats
			= outputs ? entry->manifest->outputs : entry->manifest->inputs;
		*outFormats = formats.data();
		*outCount = int32(formats.size());
	} else {
		*outFormats = outputs ? entry->translator->OutputFormats(outCount)
		                      : entry->translator->InputFormats(outCount);
	}
	return B_OK;
}

// Asks each candidate and keeps the best claim in best, which stays untouched when nobody claims
// the data. firstError takes the first failure other than B_NO_TRANSLATOR and carries over between
// rounds; a successful claim outweighs it.
status_t BTranslatorRoster::_Ask(std::vector<Entry*>& asked, BPositionIO* source,
                                 BMessage* ioExtension, uint32 wantType, translator_info* best,
                                 status_t* firstError)
{
	// Translators run outside the lock: a translator may take long, and
	// entries are never removed, so the pointers stay valid.
	Rewinder rewinder(source);
	status_t found = B_NO_TRANSLATOR;
	// Below zero, so that a claim scoring 0 still beats no claim.
	float bestScore = -1;
	for (Entry* entry : asked) {
		BTranslator* translator;
		{
			// The lock is held for the load alone and dropped before the translator sees the
			// stream.
			std::lock_guard<std::mutex> lock(fLock);
			translator = _Load(*entry);
		}
		if (translator == nullptr || !producesType(translator, wantType))
			continue;
		rewinder.Rewind();
		translator_info info{};
		status_t status = translator->Identify(source, nullptr, ioExtension, &info, wantType);
		if (status == B_OK) {
			// Quality 0.8 with capability 0.5 scores 0.40 and loses to 0.6 with 0.7, which scores
			// 0.42. On a tie the one asked first stays, which is the lower id.
			float score = info.quality * info.capability;
			if (score > bestScore) {
				bestScore = score;
				// A translator is not told its id, so the roster fills it in; Translate() finds
				// the translator by it.
				info.translator = entry->id;
				*best = info;
				found = B_OK;
			}
		} else if (status != B_NO_TRANSLATOR && *firstError == B_NO_TRANSLATOR) {
			*firstError = status;
		}
	}
	return found;
}

// Asks in up to three rounds: entries whose manifest fits the data or that have no manifest, then
// manifests without signatures, then modules without a readable manifest. Each round loads more
// than the last needed, so a claim ends the search. The type and MIME hints do not affect the
// choice.
status_t BTranslatorRoster::Identify(BPositionIO* inSource, BMessage* ioExtension,
                                     translator_info* outInfo, uint32, const char*, uint32 wantType)
{
	if (inSource == nullptr || outInfo == nullptr)
		return B_BAD_VALUE;

	std::vector<Entry*> matching;
	std::vector<Entry*> withoutSignature;
	bool unlisted = false;
	size_t window;
	{
		std::lock_guard<std::mutex> lock(fLock);
		// At least four bytes, since the bitmap magic is tested even if no manifest has a
		// signature.
		window = std::max<size_t>(fSignatureWindow, 4);
	}
	// Read outside the lock: the stream may be slow, and other threads
	// list translators meanwhile.
	std::vector<uint8> header(window);
	off_t position = inSource->Position();
	ssize_t got = position < 0 ? 0 : inSource->ReadAt(position, header.data(), header.size());
	// A failed or short read is no error here: fewer signatures can match, and entries without
	// signatures are still asked.
	size_t length = got > 0 ? size_t(got) : 0;
	bool bitmap = length >= 4 && (uint32(header[0]) << 24 | uint32(header[1]) << 16 |
	                              uint32(header[2]) << 8 | header[3]) == kBitmapMagic;
	{
		std::lock_guard<std::mutex> lock(fLock);
		// An entry whose manifest has signatures that do not match the data lands in neither list
		// and is not asked. For a bitmap stream the manifest's input formats decide instead, which
		// is how an encoder is found.
		for (auto& entry : fEntries) {
			const TranslatorManifest* manifest = entry->manifest.get();
			if (manifest == nullptr) {
				matching.push_back(entry.get());
			} else if (!manifest->Produces(wantType) || entry->failed) {
				continue;
			} else if (bitmap ? manifest->ReadsBitmaps()
			                  : manifest->Matches(header.data(), length)) {
				matching.push_back(entry.get());
			} else if (manifest->signatures.empty()) {
				withoutSignature.push_back(entry.get());
			}
		}
		unlisted = !fUnlisted.empty();
	}

	status_t firstError = B_NO_TRANSLATOR;
	if (_Ask(matching, inSource, ioExtension, wantType, outInfo, &firstError) == B_OK)
		return B_OK;
	// A file whose own translator finds it broken is not handed on to the
	// translators that would have to guess at it.
	if (firstError != B_NO_TRANSLATOR)
		return firstError;
	if (_Ask(withoutSignature, inSource, ioExtension, wantType, outInfo, &firstError) == B_OK)
		return B_OK;
	if (unlisted && firstError == B_NO_TRANSLATOR) {
		std::vector<Entry*> loaded;
		{
			std::lock_guard<std::mutex> lock(fLock);
			// _Insert() sorts by id, so new entries may land anywhere in the list; comparing with
			// the ids known before finds them where taking the tail would not.
			size_t before = fEntries.size();
			std::vector<translator_id> known;
			for (auto& entry : fEntries)
				known.push_back(entry->id);
			_LoadUnlisted();
			if (fEntries.size() != before) {
				for (auto& entry : fEntries) {
					if (std::find(known.begin(), known.end(), entry->id) == known.end())
						loaded.push_back(entry.get());
				}
			}
		}
		if (_Ask(loaded, inSource, ioExtension, wantType, outInfo, &firstError) == B_OK)
			return B_OK;
	}
	return firstError;
}

// Info that names a translator is used as it stands, without looking at the data again. Otherwise
// Identify() chooses, and it leaves the stream back at its start for the translation.
status_t BTranslatorRoster::Translate(BPositionIO* inSource, const translator_info* inInfo,
                                      BMessage* ioExtension, BPositionIO* outDestination,
                                      uint32 wantType, uint32 hintType, const char* hintMIME)
{
	if (inSource == nullptr || outDestination == nullptr)
		return B_BAD_VALUE;
	translator_info info{};
	if (inInfo != nullptr && inInfo->translator != 0) {
		info = *inInfo;
	} else {
		status_t status = Identify(inSource, ioExtension, &info, hintType, hintMIME, wantType);
		if (status != B_OK)
			return status;
	}
	BTranslator* translator = TranslatorFor(info.translator);
	if (translator == nullptr)
		return B_NO_TRANSLATOR;
	Rewinder rewinder(inSource);
	return translator->Translate(inSource, &info, ioExtension, wantType, outDestination);
}

status_t BTranslatorRoster::Translate(translator_id id, BPositionIO* inSource,
                                      BMessage* ioExtension, BPositionIO* outDestination,
                                      uint32 wantType)
{
	if (inSource == nullptr || outDestination == nullptr)
		return B_BAD_VALUE;
	BTranslator* translator = TranslatorFor(id);
	if (translator == nullptr)
		return B_NO_TRANSLATOR;

	Rewinder rewinder(inSource);
	translator_info info{};
	// The caller has fixed the translator, but it must still accept the data; this also fills the
	// info that its Translate() is given.
	status_t status = translator->Identify(inSource, nullptr, ioExtension, &info, wantType);
	if (status != B_OK)
		return status;
	info.translator = id;
	// Identify() may have read ahead, and the translation has to begin at the same place.
	rewinder.Rewind();
	return translator->Translate(inSource, &info, ioExtension, wantType, outDestination);
}

// Needs the live translator, so this may load its module. outView is null if none can be had.
status_t BTranslatorRoster::MakeConfigurationView(translator_id id, BMessage* ioExtension,
                                                  BView** outView, BRect* outExtent)
{
	if (outView == nullptr || outExtent == nullptr)
		return B_BAD_VALUE;
	*outView = nullptr;
	BTranslator* translator = TranslatorFor(id);
	if (translator == nullptr)
		return B_NO_TRANSLATOR;
	return translator->MakeConfigurationView(ioExtension, outView, outExtent);
}
