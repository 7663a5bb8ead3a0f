#include <TranslatorRoster.h>

#include <cstring>

#include <BuiltinTranslators.h>
#include <DataIO.h>

namespace {

// Every translator sees the stream from where the caller left it.
class Rewinder {
public:
	explicit Rewinder(BPositionIO* stream) : fStream(stream), fStart(stream->Position()) {}
	~Rewinder() { Rewind(); }
	void Rewind() { fStream->Seek(fStart, SEEK_SET); }

private:
	BPositionIO* fStream;
	off_t fStart;
};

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

using FormatList = const translation_format* (BTranslator::*)(int32* outCount) const;

// One of the format lists of the translator behind id; empty for an unknown id.
status_t get_formats(BTranslatorRoster* roster, translator_id id, FormatList list,
	const translation_format** outFormats, int32* outCount)
{
	if (outFormats == nullptr || outCount == nullptr)
		return B_BAD_VALUE;
	*outFormats = nullptr;
	*outCount = 0;
	BTranslator* translator = roster->TranslatorFor(id);
	if (translator == nullptr)
		return B_NO_TRANSLATOR;
	*outFormats = (translator->*list)(outCount);
	return B_OK;
}

} // namespace

BTranslatorRoster::BTranslatorRoster() = default;

BTranslatorRoster::~BTranslatorRoster() = default;

BTranslatorRoster* BTranslatorRoster::Default()
{
	// Made on first use and kept for the life of the process: windows of
	// other threads may still hold its format arrays at exit.
	static BTranslatorRoster* roster = [] {
		auto* r = new BTranslatorRoster();
		int32 count = 0;
		const builtin_translator* rows = builtin_translators(&count);
		for (int32 i = 0; i < count; i++)
			r->AddTranslatorAt(rows[i].make(), rows[i].id);
		return r;
	}();
	return roster;
}

status_t BTranslatorRoster::AddTranslator(BTranslator* translator, translator_id* outId)
{
	if (translator == nullptr)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> lock(fLock);
	translator_id id = fNextId;
	fEntries.push_back({id, std::unique_ptr<BTranslator>(translator)});
	fNextId = id + 1;
	if (outId != nullptr)
		*outId = id;
	return B_OK;
}

status_t BTranslatorRoster::AddTranslatorAt(BTranslator* translator, translator_id id)
{
	std::unique_ptr<BTranslator> owned(translator);
	if (translator == nullptr || id == 0)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> lock(fLock);
	if (_Find(id) != nullptr)
		return B_NAME_IN_USE;
	// Keep the list in id order whatever order the ids come in.
	auto it = fEntries.begin();
	while (it != fEntries.end() && it->id < id)
		++it;
	fEntries.insert(it, {id, std::move(owned)});
	if (id >= fNextId)
		fNextId = id + 1;
	return B_OK;
}

BTranslator* BTranslatorRoster::_Find(translator_id id)
{
	for (Entry& entry : fEntries) {
		if (entry.id == id)
			return entry.translator.get();
	}
	return nullptr;
}

BTranslator* BTranslatorRoster::TranslatorFor(translator_id id)
{
	std::lock_guard<std::mutex> lock(fLock);
	return _Find(id);
}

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
		list[i] = fEntries[i].id;
	*outList = list;
	return B_OK;
}

status_t BTranslatorRoster::GetTranslatorInfo(translator_id id, const char** outName,
	const char** outInfo, int32* outVersion)
{
	BTranslator* translator = TranslatorFor(id);
	if (translator == nullptr)
		return B_NO_TRANSLATOR;
	if (outName != nullptr)
		*outName = translator->TranslatorName();
	if (outInfo != nullptr)
		*outInfo = translator->TranslatorInfo();
	if (outVersion != nullptr)
		*outVersion = translator->TranslatorVersion();
	return B_OK;
}

status_t BTranslatorRoster::GetInputFormats(translator_id id,
	const translation_format** outFormats, int32* outCount)
{
	return get_formats(this, id, &BTranslator::InputFormats, outFormats, outCount);
}

status_t BTranslatorRoster::GetOutputFormats(translator_id id,
	const translation_format** outFormats, int32* outCount)
{
	return get_formats(this, id, &BTranslator::OutputFormats, outFormats, outCount);
}

status_t BTranslatorRoster::Identify(BPositionIO* inSource, BMessage* ioExtension,
	translator_info* outInfo, uint32, const char*, uint32 wantType)
{
	if (inSource == nullptr || outInfo == nullptr)
		return B_BAD_VALUE;

	// Translators run outside the lock: a translator may take long, and
	// AddTranslator never removes one, so the pointers stay valid.
	std::vector<std::pair<translator_id, BTranslator*>> translators;
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (Entry& entry : fEntries)
			translators.emplace_back(entry.id, entry.translator.get());
	}

	Rewinder rewinder(inSource);
	for (auto [id, translator] : translators) {
		if (!producesType(translator, wantType))
			continue;
		rewinder.Rewind();
		translator_info info{};
		status_t status = translator->Identify(inSource, nullptr, ioExtension, &info, wantType);
		if (status == B_NO_TRANSLATOR)
			continue;
		if (status != B_OK)
			return status;
		info.translator = id;
		*outInfo = info;
		return B_OK;
	}
	return B_NO_TRANSLATOR;
}

status_t BTranslatorRoster::Translate(BPositionIO* inSource, const translator_info* inInfo,
	BMessage* ioExtension, BPositionIO* outDestination, uint32 wantType, uint32 hintType,
	const char* hintMIME)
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
	BMessage* ioExtension, BPositionIO* outDestination, uint32 wantType)
{
	if (inSource == nullptr || outDestination == nullptr)
		return B_BAD_VALUE;
	BTranslator* translator = TranslatorFor(id);
	if (translator == nullptr)
		return B_NO_TRANSLATOR;

	Rewinder rewinder(inSource);
	translator_info info{};
	status_t status = translator->Identify(inSource, nullptr, ioExtension, &info, wantType);
	if (status != B_OK)
		return status;
	info.translator = id;
	rewinder.Rewind();
	return translator->Translate(inSource, &info, ioExtension, wantType, outDestination);
}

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
