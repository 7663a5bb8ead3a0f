// A full update of a 1920 x 1080 window: a view covering it draws a
// B_RGB32 bitmap of the same size at a point, and the window hands the
// damage to the display server. Headless by default (the upload is a copy
// into the server's screen buffer); with LUMO_BENCH_SDL=1 and a display,
// the real SDL backend (under Xvfb: a copy into an X shared-memory image).
// Also a partial update, to show that only the damage costs.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <Bitmap.h>
#include <HeadlessServer.h>
#include <Looper.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#include "BenchPictureView.h"
#include "BenchWindow.h"

namespace {


struct Setup {
	BBitmap* picture;
	BenchWindow* window;
	BenchPictureView* view;
};

Setup& Scene()
{
	static Setup setup = [] {
		const char* sdl = std::getenv("LUMO_BENCH_SDL");
		if (sdl == nullptr || std::strcmp(sdl, "1") != 0)
			HeadlessServer::Install();
		Setup s;
		s.picture = new BBitmap(BRect(0, 0, 1919, 1079), B_RGB32);
		auto* bits = static_cast<uint32*>(s.picture->Bits());
		for (int32 i = 0; i < 1920 * 1080; i++)
			bits[i] = 0xff000000u | uint32(i * 2654435761u >> 8);
		s.window = new BenchWindow(BRect(0, 0, 1919, 1079), "bench");
		s.view = new BenchPictureView(s.window->Bounds(), s.picture);
		s.window->AddChild(s.view);
		s.window->Show();
		s.window->PostMessage(BenchWindow::kDone);
		s.window->WaitDone();
		return s;
	}();
	return setup;
}

void Update(benchmark::State& state, BRect area)
{
	Setup& s = Scene();
	for (auto _ : state) {
		s.window->Lock();
		s.view->Invalidate(area);
		s.window->Unlock();
		s.window->PostMessage(BenchWindow::kDone);
		s.window->WaitDone();
	}
	state.SetLabel(std::getenv("LUMO_BENCH_SDL") != nullptr ? "sdl" : "headless");
}

void BM_WindowUpdateFull1920x1080(benchmark::State& state)
{
	Update(state, BRect(0, 0, 1919, 1079));
}
BENCHMARK(BM_WindowUpdateFull1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowUpdate200x200(benchmark::State& state)
{
	Update(state, BRect(100, 100, 299, 299));
}
BENCHMARK(BM_WindowUpdate200x200)->Unit(benchmark::kMicrosecond)->UseRealTime();

}
