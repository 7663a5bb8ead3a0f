// What a monitor profile costs a repaint: a window of 1280 x 800 and one of
// 1920 x 1080 redraw all of a B_RGB32 picture, with no monitor profile and
// with a strong one (red and blue primaries swapped, linear), and the
// conversion of one 1920 x 1080 buffer alone. Headless by default (the
// upload is a copy, or a conversion, into the server's screen buffer);
// with LUMO_BENCH_SDL=1 and an X display the real SDL backend, which gets
// the profile the way a colour-managed desktop gives it, on the root
// window. Medians: lumo_bench --benchmark_filter=Monitor
// --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <lcms2.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <Bitmap.h>
#include <HeadlessServer.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#include "BenchPictureView.h"
#include "BenchWindow.h"

#include "MonitorTransform.h"

namespace {

bool OnSdl()
{
	const char* sdl = std::getenv("LUMO_BENCH_SDL");
	return sdl != nullptr && std::strcmp(sdl, "1") == 0;
}

std::vector<uint8> SwappedProfile()
{
	cmsCIExyY white = {0.3127, 0.3290, 1};
	cmsCIExyYTRIPLE primaries = {{0.15, 0.06, 1}, {0.30, 0.60, 1}, {0.64, 0.33, 1}};
	cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
	cmsToneCurve* curves[3] = {linear, linear, linear};
	cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
	cmsFreeToneCurve(linear);
	cmsUInt32Number size = 0;
	cmsSaveProfileToMem(profile, nullptr, &size);
	std::vector<uint8> bytes(size);
	cmsSaveProfileToMem(profile, bytes.data(), &size);
	cmsCloseProfile(profile);
	return bytes;
}

// As a desktop does: on the root window, or on the headless server.
void AdvertiseProfile(bool on)
{
	std::vector<uint8> bytes = on ? SwappedProfile() : std::vector<uint8>();
	if (!OnSdl()) {
		HeadlessServer::Get()->SetMonitorProfile(bytes.data(), bytes.size());
		return;
	}
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return;
	Atom property = XInternAtom(display, "_ICC_PROFILE", False);
	if (on)
		XChangeProperty(display, DefaultRootWindow(display), property, XA_CARDINAL, 8,
		                PropModeReplace, bytes.data(), int(bytes.size()));
	else
		XDeleteProperty(display, DefaultRootWindow(display), property);
	XSync(display, False);
	// The server may reset when its last client goes: this one stays.
	static Display* keep = display;
	if (keep != display)
		XCloseDisplay(display);
	// Time for the viewer's server thread to hear of it.
	usleep(300000);
}


struct Scene {
	BBitmap* picture;
	BenchWindow* window;
	BenchPictureView* view;
};

Scene& SceneOf(int32 width, int32 height)
{
	static std::map<int64, Scene> scenes;
	static bool installed = [] {
		if (!OnSdl())
			HeadlessServer::Install();
		return true;
	}();
	(void)installed;
	Scene& scene = scenes[int64(width) << 32 | height];
	if (scene.window == nullptr) {
		scene.picture = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
		auto* bits = static_cast<uint32*>(scene.picture->Bits());
		for (int32 i = 0; i < width * height; i++)
			bits[i] = 0xff000000u | uint32(i * 2654435761u >> 8);
		scene.window = new BenchWindow(BRect(0, 0, width - 1, height - 1), "monitor bench");
		scene.view = new BenchPictureView(scene.window->Bounds(), scene.picture);
		scene.window->AddChild(scene.view);
		scene.window->Show();
	}
	return scene;
}

void Repaint(Scene& scene)
{
	scene.window->Lock();
	scene.view->Invalidate();
	scene.window->Unlock();
	scene.window->PostMessage(BenchWindow::kDone);
	scene.window->WaitDone();
}

void BM_MonitorRepaint(benchmark::State& state)
{
	Scene& scene = SceneOf(int32(state.range(0)), int32(state.range(1)));
	AdvertiseProfile(state.range(2) != 0);
	Repaint(scene);
	for (auto _ : state)
		Repaint(scene);
	state.SetLabel(std::string(OnSdl() ? "sdl" : "headless") +
	               (state.range(2) != 0 ? ", profile" : ", no profile"));
	AdvertiseProfile(false);
}
BENCHMARK(BM_MonitorRepaint)
    ->ArgNames({"width", "height", "profile"})
    ->Args({1280, 800, 0})
    ->Args({1280, 800, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MonitorTransform1920x1080(benchmark::State& state)
{
	std::vector<uint8> profile = SwappedProfile();
	auto transform = lumo::MonitorTransform::ForProfile(profile.data(), profile.size());
	std::vector<uint8> source(size_t(1920) * 1080 * 4);
	for (size_t i = 0; i < source.size(); i++)
		source[i] = uint8(i * 2654435761u >> 13);
	std::vector<uint8> target(source.size());
	for (auto _ : state) {
		transform->Convert(source.data(), 1920 * 4, target.data(), 1920 * 4, 1920, 1080);
		benchmark::DoNotOptimize(target.data());
	}
}
BENCHMARK(BM_MonitorTransform1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
