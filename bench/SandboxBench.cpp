// What decoding in the sandboxed decoder process costs over decoding in
// process (goal: at most 3 ms per picture), a 24-megapixel JPEG and a
// 1-megapixel PNG, median of many:
//
//   lumo_bench --benchmark_filter=Sandbox
//
// SandboxOverhead interleaves the two on every iteration, so both see the
// same machine, with a pause between pictures as a viewer's steps have
// (the pool starts the next decoder meanwhile, as it does while a picture
// is looked at). It reports the medians and the median of the per-picture
// differences. DecoderStart is what the pool hides: starting a decoder
// and its lockdown.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <FileDecoder.h>
#include <OS.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

#include "DecoderPool.h"
#include "DecoderProcess.h"

namespace {

struct SandboxPicture {
	const char* name;
	std::string path;
	~SandboxPicture() { unlink(path.c_str()); }
};

// Smooth light with fine texture, so the codecs work as on a photograph.
std::unique_ptr<BBitmap> photo_like(int32 width, int32 height)
{
	std::unique_ptr<BBitmap> bitmap(new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32));
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	uint32 noise = 12345;
	for (int32 y = 0; y < height; y++) {
		uint8* row = bits + size_t(y) * bitmap->BytesPerRow();
		for (int32 x = 0; x < width; x++) {
			noise = noise * 1664525u + 1013904223u;
			float light = 0.5f + 0.3f * std::sin(x * 0.003f) * std::cos(y * 0.004f);
			int grain = int(noise >> 28) - 8;
			row[x * 4 + 0] = uint8(std::clamp(int(light * 200) + grain, 0, 255));
			row[x * 4 + 1] = uint8(std::clamp(int(light * 180 + 30 * std::sin(x * 0.05f)) + grain, 0, 255));
			row[x * 4 + 2] = uint8(std::clamp(int(light * 255) + grain, 0, 255));
			row[x * 4 + 3] = 255;
		}
	}
	return bitmap;
}

std::string write_picture(int32 width, int32 height, uint32 type, const char* suffix)
{
	std::unique_ptr<BBitmap> bitmap = photo_like(width, height);
	BBitmapStream stream(bitmap.get());
	BMallocIO encoded;
	translator_info info{};
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	roster->Translate(&stream, nullptr, nullptr, &encoded, type);
	BBitmap* detached = nullptr;
	stream.DetachBitmap(&detached);
	char path[] = "/tmp/lumo-sandbox-bench-XXXXXX";
	int fd = mkstemp(path);
	write(fd, encoded.Buffer(), encoded.BufferLength());
	close(fd);
	std::string named = std::string(path) + suffix;
	rename(path, named.c_str());
	(void)info;
	return named;
}

SandboxPicture& picture_for(int64 which)
{
	static SandboxPicture jpeg{"JPEG 6000x4000", write_picture(6000, 4000, 'JPEG', ".jpg")};
	static SandboxPicture png{"PNG 1000x1000", write_picture(1000, 1000, 'PNG ', ".png")};
	return which == 0 ? jpeg : png;
}

double decode_ms(const std::string& path, bool sandboxed)
{
	FileDecoder::SetSandboxed(sandboxed);
	auto start = std::chrono::steady_clock::now();
	BBitmap* bitmap = nullptr;
	status_t status = FileDecoder::DecodeFile(path.c_str(), &bitmap);
	// What the viewer does next: read every pixel (drawing, scaling).
	uint64 sum = 0;
	if (bitmap != nullptr) {
		const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
		for (int32 i = 0; i < bitmap->BitsLength(); i += 4096)
			sum += bits[i];
	}
	benchmark::DoNotOptimize(sum);
	auto end = std::chrono::steady_clock::now();
	delete bitmap;
	FileDecoder::SetSandboxed(true);
	return status == B_OK ? std::chrono::duration<double, std::milli>(end - start).count() : -1;
}

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values.empty() ? 0 : values[values.size() / 2];
}

void SandboxOverhead(benchmark::State& state)
{
	SandboxPicture& picture = picture_for(state.range(0));
	state.SetLabel(picture.name);
	DecoderPool::Default().Settle();
	std::vector<double> inProcess, sandboxed, overhead;
	for (auto _ : state) {
		double in = decode_ms(picture.path, false);
		DecoderPool::Default().Settle(); // a step's pause: the pool is warm again
		double out = decode_ms(picture.path, true);
		if (in < 0 || out < 0) {
			state.SkipWithError("a decode failed");
			return;
		}
		inProcess.push_back(in);
		sandboxed.push_back(out);
		overhead.push_back(out - in);
	}
	state.counters["in_process_ms"] = median(inProcess);
	state.counters["sandboxed_ms"] = median(sandboxed);
	state.counters["overhead_ms"] = median(overhead);
}

void DecoderStart(benchmark::State& state)
{
	std::string path = DecoderPool::DecoderPath();
	const bool common = state.range(0) != 0;
	for (auto _ : state) {
		status_t status;
		std::unique_ptr<DecoderProcess> process(
			DecoderProcess::Start(path.c_str(), &status, common));
		if (process == nullptr || process->WaitReady(DecoderProcess::Now() + 10000000) != B_OK) {
			state.SkipWithError("no decoder");
			return;
		}
	}
}

} // namespace

// Argument 0: the 24-megapixel JPEG; 1: the 1-megapixel PNG.
BENCHMARK(SandboxOverhead)->Arg(0)->Arg(1)->Iterations(31)->Unit(benchmark::kMillisecond)->UseRealTime();
// Argument 0: a decoder with every module; 1: one with the common formats'.
BENCHMARK(DecoderStart)->Arg(0)->Arg(1)->Iterations(31)->Unit(benchmark::kMillisecond)->UseRealTime();
