// The viewer's own costs, through the headless display: opening a picture
// (decode and the view's 32-bit copy), stepping to the next one, and
// redrawing a fitted picture in a screen-sized window.
//
// The pictures come from the shared bench test set (make_testset.sh):
// LUMO_PERFIMG names its folder (default perfimg/ in the current folder).

#include <benchmark/benchmark.h>

#include <AppDefs.h>
#include <Application.h>
#include <Entry.h>
#include <HeadlessServer.h>
#include <Message.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "BTSImagingApp.h"
#include "BTSImagingView.h"
#include "BTSImagingWindow.h"
#include "ImageList.h"

namespace {

std::string PerfImage(const char* relative)
{
	const char* dir = getenv("LUMO_PERFIMG");
	std::string path = std::string(dir != nullptr ? dir : "perfimg") + "/" + relative;
	return std::filesystem::exists(path) ? path : "";
}

class Viewer {
public:
	Viewer()
	{
		fServer = HeadlessServer::Install();
		static char name[] = "lumoview";
		static char* argv[] = {name, nullptr};
		BApplication::SetCommandLine(1, argv);
		fApp = new BTSImagingApp();
		fThread = std::thread([this] { fApp->Run(); });
		fServer->WaitForIdle();
	}
	~Viewer()
	{
		fApp->PostMessage(B_QUIT_REQUESTED);
		fThread.join();
		delete fApp;
	}

	BTSImagingWindow* Window() { return fApp->fWindow; }
	BTSImagingView* View() { return fApp->fWindow->fImageView; }

	// As the application takes a file in: with the window locked.
	bool Open(const std::string& path)
	{
		entry_ref ref;
		if (get_ref_for_path(path.c_str(), &ref) != B_OK)
			return false;
		BMessage refs(B_REFS_RECEIVED);
		refs.AddRef("refs", &ref);
		fApp->PostMessage(&refs);
		return fServer->WaitForIdle();
	}

	HeadlessServer* fServer;
	BTSImagingApp* fApp;
	std::thread fThread;
};

void BM_OpenPhoto24MP(benchmark::State& state)
{
	std::string photo = PerfImage("single/photo_24mp.jpg");
	if (photo.empty()) {
		state.SkipWithError("no perfimg/single/photo_24mp.jpg");
		return;
	}
	Viewer viewer;
	for (auto _ : state) {
		viewer.Open(photo);
	}
}
BENCHMARK(BM_OpenPhoto24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NextPhoto24MP(benchmark::State& state)
{
	std::string first = PerfImage("pair24/a_photo_24mp.jpg");
	if (first.empty()) {
		state.SkipWithError("no perfimg/pair24");
		return;
	}
	Viewer viewer;
	viewer.Open(first);
	for (auto _ : state) {
		viewer.fServer->TypeKey(viewer.Window(), " ", 0);
		viewer.fServer->WaitForIdle();
	}
}
BENCHMARK(BM_NextPhoto24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FitRedraw1920(benchmark::State& state)
{
	std::string photo = PerfImage("single/photo_24mp.jpg");
	if (photo.empty()) {
		state.SkipWithError("no perfimg/single/photo_24mp.jpg");
		return;
	}
	Viewer viewer;
	viewer.fServer->SetScreenFrame(BRect(0, 0, 1919, 1079));
	viewer.Open(photo);
	viewer.fServer->TypeKey(viewer.Window(), "l", 0);
	viewer.fServer->TypeKey(viewer.Window(), "a", 0);
	viewer.fServer->TypeKey(viewer.Window(), "i", 0);
	viewer.fServer->TypeKey(viewer.Window(), "f", 0);
	viewer.fServer->WaitForIdle();
	for (auto _ : state) {
		viewer.Window()->Lock();
		viewer.View()->Invalidate();
		viewer.Window()->Unlock();
		viewer.fServer->WaitForIdle();
	}
}
BENCHMARK(BM_FitRedraw1920)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
