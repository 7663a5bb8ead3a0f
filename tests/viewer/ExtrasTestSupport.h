#ifndef EXTRAS_TEST_SUPPORT_H
#define EXTRAS_TEST_SUPPORT_H

// Helpers of the dialog, save panel and saving tests: a headless
// application, alerts answered as a person would, fake translators.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <Alert.h>
#include <Application.h>
#include <DataIO.h>
#include <HeadlessServer.h>
#include <TextView.h>
#include <TranslationDefs.h>
#include <Translator.h>
#include <TranslatorFormats.h>
#include <View.h>
#include <Window.h>

#include "TempDir.h"

// Windows listed a moment ago may have quit since: the kits' lock tells, but
// the sanitizer's type check of the call would read the freed object first.
#define LUMO_STALE_POINTER_SAFE __attribute__((no_sanitize("vptr")))

// Every test of these suites runs with the headless display and an
// application object (not running: windows run their own loopers).
class HeadlessAppTest : public testing::Test {
protected:
	void SetUp() override
	{
		fServer = HeadlessServer::Install();
		ASSERT_NE(fServer, nullptr);
		fApp = new BApplication("application/x-vnd.Lumo.LumoView-test");
	}

	LUMO_STALE_POINTER_SAFE void TearDown() override
	{
		// Windows quit themselves; the application goes after them. One at
		// a time, listed afresh each time: a window may take others with it.
		for (int round = 0; round < 100; round++) {
			std::vector<BWindow*> windows = fServer->Windows();
			if (windows.empty())
				break;
			if (windows.front()->Lock())
				windows.front()->Quit();
			fServer->WaitForIdle();
		}
		delete fApp;
	}

	template <typename T>
	LUMO_STALE_POINTER_SAFE std::vector<T*> WindowsOf() const
	{
		std::vector<T*> found;
		// Locked first: a window may quit between the listing and the look.
		for (BWindow* window : fServer->Windows()) {
			if (!window->Lock())
				continue;
			if (T* t = dynamic_cast<T*>(window))
				found.push_back(t);
			window->Unlock();
		}
		return found;
	}

	LUMO_STALE_POINTER_SAFE std::vector<BWindow*> WindowsTitled(const char* title) const
	{
		std::vector<BWindow*> found;
		for (BWindow* window : fServer->Windows()) {
			if (window->Lock()) {
				if (strcmp(window->Title(), title) == 0)
					found.push_back(window);
				window->Unlock();
			}
		}
		return found;
	}

	BWindow* WindowTitled(const char* title) const
	{
		std::vector<BWindow*> found = WindowsTitled(title);
		return found.empty() ? nullptr : found.front();
	}

	// Runs `work` (which may show alerts and wait for them) on a thread of
	// its own and answers each alert with Enter, as a person would press
	// "OK", until `work` is done and at least `expected` alerts came (for
	// work that makes another thread show them). Returns the alerts' texts
	// in the order they came.
	LUMO_STALE_POINTER_SAFE std::vector<std::string> RunAnsweringAlerts(
		std::function<void()> work, size_t expected = 0)
	{
		std::vector<std::string> texts;
		std::atomic<bool> done{false};
		std::thread worker([&] {
			work();
			done = true;
		});
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while ((!done || texts.size() < expected) && std::chrono::steady_clock::now() < deadline) {
			for (BAlert* alert : WindowsOf<BAlert>()) {
				if (!alert->Lock())
					continue;
				// An alert that is not shown yet may still be inside its
				// constructor: read nothing else of it.
				if (alert->IsHidden()) {
					alert->Unlock();
					continue;
				}
				std::string text = alert->TextView() != nullptr ? alert->TextView()->Text() : "";
				alert->Unlock();
				texts.push_back(text);
				fServer->TypeKey(alert, "\n");
				fServer->WaitForIdle();
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		worker.join();
		return texts;
	}

	HeadlessServer* fServer = nullptr;
	BApplication* fApp = nullptr;
};

inline std::vector<std::string> list_directory(const std::string& path)
{
	std::vector<std::string> names;
	std::error_code error;
	for (const auto& entry : std::filesystem::directory_iterator(path, error))
		names.push_back(entry.path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}

inline translation_format make_format(uint32 type, uint32 group, const char* name,
	const char* mime = "image/x-fake")
{
	translation_format format{};
	format.type = type;
	format.group = group;
	format.quality = 0.5f;
	format.capability = 0.5f;
	strncpy(format.MIME, mime, sizeof(format.MIME) - 1);
	strncpy(format.name, name, sizeof(format.name) - 1);
	return format;
}

// A translator that writes what it is told and answers what it is told.
class FakeTranslator : public BTranslator {
public:
	explicit FakeTranslator(std::vector<translation_format> outputs, status_t result = B_OK,
		std::string writes = "FAKE")
		:
		fOutputs(std::move(outputs)),
		fResult(result),
		fWrites(std::move(writes))
	{
		fInputs.push_back(make_format(B_TRANSLATOR_BITMAP, B_TRANSLATOR_BITMAP, "Bitmap"));
	}

	const char* TranslatorName() const override { return "Fake"; }
	const char* TranslatorInfo() const override { return "A translator for tests"; }
	int32 TranslatorVersion() const override { return 100; }
	const translation_format* InputFormats(int32* outCount) const override
	{
		*outCount = int32(fInputs.size());
		return fInputs.data();
	}
	const translation_format* OutputFormats(int32* outCount) const override
	{
		*outCount = int32(fOutputs.size());
		return fOutputs.empty() ? nullptr : fOutputs.data();
	}
	status_t Identify(BPositionIO*, const translation_format*, BMessage*, translator_info* outInfo,
		uint32) override
	{
		if (outInfo != nullptr)
			*outInfo = translator_info{};
		return B_OK;
	}
	status_t Translate(BPositionIO*, const translator_info*, BMessage*, uint32 outType,
		BPositionIO* outDestination) override
	{
		fWantedTypes.push_back(outType);
		outDestination->Write(fWrites.data(), fWrites.size());
		return fResult;
	}
	status_t MakeConfigurationView(BMessage*, BView** outView, BRect* outExtent) override
	{
		if (!fHasSettings)
			return BTranslator::MakeConfigurationView(nullptr, outView, outExtent);
		*outView = new BView(BRect(0, 0, 9, 9), "FakeSettings", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
		*outExtent = fSettingsExtent;
		return B_OK;
	}

	std::vector<uint32> fWantedTypes;
	bool fHasSettings = false;
	BRect fSettingsExtent = BRect(0, 0, 239, 239);

private:
	std::vector<translation_format> fInputs;
	std::vector<translation_format> fOutputs;
	status_t fResult;
	std::string fWrites;
};

#endif
