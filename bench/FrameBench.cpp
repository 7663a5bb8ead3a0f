// What a frame of an animation costs when it comes from the decoder
// process, against decoding it in process: a 640 x 480 GIF and the same
// as an animated WebP, 60 frames of moving texture, every frame of each
// session timed, medians of the frames:
//
//   lumo_bench --benchmark_filter=FrameCost
//
// Each iteration plays one session in process and one through the
// decoder, so both see the same machine. The sandboxed frame includes
// what the viewer does with it: reading every pixel, as the view's copy
// to the screen does. rss_growth_kb is what the viewer process grew by
// over the sessions after the first (a session should cost nothing once
// it is over).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <Bitmap.h>
#include <FileDecoder.h>
#include <FrameSource.h>

#include "DecoderPool.h"

namespace {

struct Animation {
	const char* name;
	std::string path;
};

std::string make_animation(bool webp)
{
	char folder[] = "/tmp/lumo-frame-bench-XXXXXX";
	if (mkdtemp(folder) == nullptr)
		return "";
	std::string gif = std::string(folder) + "/a.gif";
	// Plasma rolled a few pixels a frame: every frame differs everywhere.
	// The six rolls nine times more make the 60 frames; a bare -duplicate
	// would copy the last one only, and gif2webp merges such copies.
	std::string command =
	    "/usr/bin/convert -size 640x480 -seed 7 plasma:fractal -write mpr:p +delete "
	    "\\( mpr:p \\) \\( mpr:p -roll +8+6 \\) \\( mpr:p -roll +16+12 \\) "
	    "\\( mpr:p -roll +24+18 \\) \\( mpr:p -roll +32+24 \\) "
	    "\\( mpr:p -roll +40+30 \\) -duplicate 9,0-5 -set delay 4 -loop 0 "
	    "'" +
	    gif + "' >/dev/null 2>&1";
	if (std::system(command.c_str()) != 0)
		return "";
	if (!webp)
		return gif;
	std::string out = std::string(folder) + "/a.webp";
	command = "/usr/bin/gif2webp -quiet -mixed '" + gif + "' -o '" + out + "' >/dev/null 2>&1";
	return std::system(command.c_str()) == 0 ? out : "";
}

const Animation& animation_for(int64 which)
{
	static Animation gif{"GIF 640x480, 60 frames", make_animation(false)};
	static Animation webp{"WebP 640x480, 60 frames", make_animation(true)};
	return which == 0 ? gif : webp;
}

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values.empty() ? 0 : values[values.size() / 2];
}

long resident_kb()
{
	std::ifstream status("/proc/self/status");
	for (std::string line; std::getline(status, line);) {
		if (line.rfind("VmRSS:", 0) == 0)
			return atol(line.c_str() + 6);
	}
	return 0;
}

// Every frame of one play, each timed with what is done with it.
bool play(const std::string& path, bool sandboxed, std::vector<double>* times)
{
	FileDecoder::SetSandboxed(sandboxed);
	FrameSource* raw = nullptr;
	status_t status = FileDecoder::OpenFrames(path.c_str(), &raw);
	FileDecoder::SetSandboxed(true);
	if (status != B_OK)
		return false;
	std::unique_ptr<FrameSource> frames(raw);
	while (true) {
		auto start = std::chrono::steady_clock::now();
		const BBitmap* frame = nullptr;
		bigtime_t delay;
		if (frames->NextFrame(&frame, &delay) != B_OK)
			break;
		uint64 sum = 0;
		const uint8* bits = static_cast<const uint8*>(frame->Bits());
		for (int32 i = 0; i < frame->BitsLength(); i += 64)
			sum += bits[i];
		benchmark::DoNotOptimize(sum);
		auto end = std::chrono::steady_clock::now();
		times->push_back(std::chrono::duration<double, std::milli>(end - start).count());
	}
	return true;
}

void FrameCost(benchmark::State& state)
{
	const Animation& animation = animation_for(state.range(0));
	if (animation.path.empty()) {
		state.SkipWithError("ImageMagick's convert or gif2webp is missing");
		return;
	}
	state.SetLabel(animation.name);
	DecoderPool::Default().Settle();
	std::vector<double> inProcess, sandboxed;
	long rssBefore = 0;
	for (auto _ : state) {
		if (!play(animation.path, false, &inProcess)) {
			state.SkipWithError("no session in process");
			return;
		}
		if (!play(animation.path, true, &sandboxed)) {
			state.SkipWithError("no session through the decoder");
			return;
		}
		if (rssBefore == 0)
			rssBefore = resident_kb();
	}
	state.counters["in_process_ms"] = median(inProcess);
	state.counters["sandboxed_ms"] = median(sandboxed);
	state.counters["overhead_ms"] = median(sandboxed) - median(inProcess);
	state.counters["rss_growth_kb"] = double(resident_kb() - rssBefore);
}

} // namespace

// Argument 0: the GIF; 1: the WebP.
BENCHMARK(FrameCost)->Arg(0)->Arg(1)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();
