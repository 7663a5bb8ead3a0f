// Decoding photographs through the translation kit against the bare
// library call into a plain buffer, in the same run: the kit's share of the
// time is the ratio (goal: at most 1.10 for JPEG and PNG).
//
//   lumo_bench --benchmark_filter=Decode --benchmark_repetitions=9
//       --benchmark_report_aggregates_only=true
//
// DecodeRatio interleaves the calls on every iteration, so all see the same
// machine, and reports their medians and ratios as counters: against the
// bare call into fresh memory (ratio) and into a buffer it reuses
// (ratio_warm, the stricter one).
// DecodeColour does the same for the JPEG tagged with a Display P3, an
// Adobe RGB and a ProPhoto profile against the same JPEG untagged, in
// process (argument 0) and through the sandboxed decoder (1): each ratio is
// what turning the picture into sRGB costs (goal: at most 1.10). Run it
// under `taskset -c 0,1' too: a two-core machine has one worker beside
// the decoding thread.
// ColourRows times the conversion alone, one thread, our 8-bit path
// against little-cms's own transform for the same profile.
// The pictures (6000 x 4000 JPEG at quality 90, 4:2:0; 3464 x 2309 RGB
// PNG at libpng's default level) are made at start from a generated
// photo-like image: smooth light, texture at several scales, sensor noise.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>

#include <Bitmap.h>
#include <FileDecoder.h>
#include <TranslationUtils.h>

#include "ColorTransform.h"
#include "DecoderPool.h"
#include "ThreadPool.h"

namespace {

struct Picture {
	const char* name;
	int32 width;
	int32 height;
	std::string path;

	~Picture() { unlink(path.c_str()); }
};

// Value noise on a grid, smoothly interpolated: the stuff of skies, grass
// and walls.
float latticeNoise(uint32 x, uint32 y, uint32 seed)
{
	uint32 h = x * 374761393u + y * 668265263u + seed * 2246822519u;
	h = (h ^ (h >> 13)) * 1274126177u;
	return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float smoothNoise(float x, float y, uint32 seed)
{
	uint32 xi = uint32(x), yi = uint32(y);
	float fx = x - float(xi), fy = y - float(yi);
	fx = fx * fx * (3 - 2 * fx);
	fy = fy * fy * (3 - 2 * fy);
	float a = latticeNoise(xi, yi, seed), b = latticeNoise(xi + 1, yi, seed);
	float c = latticeNoise(xi, yi + 1, seed), d = latticeNoise(xi + 1, yi + 1, seed);
	return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

std::vector<uint8> photoLike(int32 width, int32 height)
{
	std::vector<uint8> rgb(size_t(width) * height * 3);
	uint32 grain = 12345;
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			float u = float(x) / float(width), v = float(y) / float(height);
			float detail = 0.5f * smoothNoise(x / 400.0f, y / 400.0f, 1)
				+ 0.3f * smoothNoise(x / 60.0f, y / 60.0f, 2)
				+ 0.2f * smoothNoise(x / 7.0f, y / 7.0f, 3);
			grain = grain * 1664525u + 1013904223u;
			float noise = (float(grain >> 24) - 128.0f) / 40.0f;
			float light = 0.35f + 0.65f * (1 - v) * (0.6f + 0.4f * std::sin(u * 3.1f));
			uint8* p = rgb.data() + (size_t(y) * width + x) * 3;
			p[0] = uint8(std::clamp(255 * light * (0.4f + 0.6f * detail) + noise, 0.0f, 255.0f));
			p[1] = uint8(std::clamp(255 * light * (0.2f + 0.8f * detail) + noise, 0.0f, 255.0f));
			p[2] = uint8(std::clamp(255 * (0.3f + 0.5f * v) * detail + noise, 0.0f, 255.0f));
		}
	}
	return rgb;
}

// The wide-gamut spaces photographs come in, as little-cms builds them.
struct WideSpace {
	const char* name;
	cmsCIExyY white;
	cmsCIExyYTRIPLE primaries;
	double gamma; // 0: sRGB's curve
};

const WideSpace kWideSpaces[] = {
	{"p3", {0.3127, 0.3290, 1}, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, 0},
	{"adobe", {0.3127, 0.3290, 1}, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
		563.0 / 256},
	{"prophoto", {0.3457, 0.3585, 1},
		{{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}}, 1.8},
};

std::vector<uint8> profileOf(const WideSpace& space)
{
	cmsToneCurve* curve;
	if (space.gamma == 0) {
		const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
		curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
	} else {
		curve = cmsBuildGamma(nullptr, space.gamma);
	}
	cmsToneCurve* curves[3] = {curve, curve, curve};
	cmsHPROFILE profile = cmsCreateRGBProfile(&space.white, &space.primaries, curves);
	cmsFreeToneCurve(curve);
	cmsUInt32Number size = 0;
	cmsSaveProfileToMem(profile, nullptr, &size);
	std::vector<uint8> bytes(size);
	cmsSaveProfileToMem(profile, bytes.data(), &size);
	cmsCloseProfile(profile);
	return bytes;
}

std::string writeJPEG(const std::vector<uint8>& rgb, int32 width, int32 height,
	const std::string& name, const std::vector<uint8>& profile = {})
{
	std::string path = "/tmp/lumo-bench-" + std::to_string(getpid()) + "-" + name + ".jpg";
	FILE* file = fopen(path.c_str(), "wb");
	jpeg_compress_struct info;
	jpeg_error_mgr error;
	info.err = jpeg_std_error(&error);
	jpeg_create_compress(&info);
	jpeg_stdio_dest(&info, file);
	info.image_width = JDIMENSION(width);
	info.image_height = JDIMENSION(height);
	info.input_components = 3;
	info.in_color_space = JCS_RGB;
	jpeg_set_defaults(&info);
	jpeg_set_quality(&info, 90, TRUE);
	jpeg_start_compress(&info, TRUE);
	if (!profile.empty())
		jpeg_write_icc_profile(&info, profile.data(), unsigned(profile.size()));
	while (info.next_scanline < info.image_height) {
		JSAMPROW row = const_cast<uint8*>(rgb.data()) + size_t(info.next_scanline) * width * 3;
		jpeg_write_scanlines(&info, &row, 1);
	}
	jpeg_finish_compress(&info);
	jpeg_destroy_compress(&info);
	fclose(file);
	return path;
}

std::string writePNG(int32 width, int32 height)
{
	std::string path = "/tmp/lumo-bench-" + std::to_string(getpid()) + "-photo.png";
	std::vector<uint8> rgb = photoLike(width, height);
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	image.width = png_uint_32(width);
	image.height = png_uint_32(height);
	image.format = PNG_FORMAT_RGB;
	png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
	return path;
}

Picture& JPEGPicture()
{
	static Picture picture = {"jpeg", 6000, 4000, writeJPEG(photoLike(6000, 4000), 6000, 4000,
		"photo")};
	return picture;
}

// The same photograph tagged with each wide space, in kWideSpaces' order.
std::vector<std::unique_ptr<Picture>>& TaggedJPEGPictures()
{
	static std::vector<std::unique_ptr<Picture>> pictures = [] {
		std::vector<uint8> rgb = photoLike(6000, 4000);
		std::vector<std::unique_ptr<Picture>> made;
		for (const WideSpace& space : kWideSpaces) {
			made.emplace_back(new Picture{space.name, 6000, 4000,
				writeJPEG(rgb, 6000, 4000, std::string("photo-") + space.name,
					profileOf(space))});
		}
		return made;
	}();
	return pictures;
}

Picture& PNGPicture()
{
	static Picture picture = {"png", 3464, 2309, writePNG(3464, 2309)};
	return picture;
}

// The bare calls: the library straight into a buffer of B_RGB32's layout,
// made fresh each time as a viewer would, or (warm) one buffer kept and
// reused, which spares the page faults of fresh memory the way the kits'
// bitmap pool does.
uint8* pixelsFor(size_t size, bool warm, std::unique_ptr<uint8[]>& fresh)
{
	static std::vector<uint8> kept;
	if (!warm) {
		fresh.reset(new uint8[size]);
		return fresh.get();
	}
	if (kept.size() < size)
		kept.assign(size, 0);
	return kept.data();
}

size_t bareJPEG(const std::string& path, bool warm)
{
	FILE* file = fopen(path.c_str(), "rb");
	jpeg_decompress_struct info;
	jpeg_error_mgr error;
	info.err = jpeg_std_error(&error);
	jpeg_create_decompress(&info);
	jpeg_stdio_src(&info, file);
	jpeg_read_header(&info, TRUE);
	info.out_color_space = JCS_EXT_BGRX;
	info.dct_method = JDCT_ISLOW;
	jpeg_start_decompress(&info);
	size_t rowBytes = size_t(info.output_width) * 4;
	std::unique_ptr<uint8[]> fresh;
	uint8* pixels = pixelsFor(rowBytes * info.output_height, warm, fresh);
	while (info.output_scanline < info.output_height) {
		JSAMPROW rows[16];
		int n = 0;
		for (; n < 16 && info.output_scanline + n < info.output_height; n++)
			rows[n] = pixels + (info.output_scanline + n) * rowBytes;
		jpeg_read_scanlines(&info, rows, JDIMENSION(n));
	}
	jpeg_finish_decompress(&info);
	jpeg_destroy_decompress(&info);
	fclose(file);
	benchmark::DoNotOptimize(pixels[rowBytes]);
	return rowBytes * info.output_height;
}

size_t barePNG(const std::string& path, bool warm)
{
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	png_image_begin_read_from_file(&image, path.c_str());
	image.format = PNG_FORMAT_BGRA;
	std::unique_ptr<uint8[]> fresh;
	uint8* pixels = pixelsFor(PNG_IMAGE_SIZE(image), warm, fresh);
	png_image_finish_read(&image, nullptr, pixels, 0, nullptr);
	benchmark::DoNotOptimize(pixels[0]);
	return PNG_IMAGE_SIZE(image);
}

size_t kitDecode(const std::string& path)
{
	BBitmap* bitmap = BTranslationUtils::GetBitmap(path.c_str());
	if (bitmap == nullptr)
		return 0;
	size_t size = size_t(bitmap->BitsLength());
	benchmark::DoNotOptimize(bitmap->Bits());
	delete bitmap;
	return size;
}

Picture& pictureFor(int64 which)
{
	return which == 0 ? JPEGPicture() : PNGPicture();
}

size_t bareFor(int64 which, const std::string& path, bool warm = false)
{
	return which == 0 ? bareJPEG(path, warm) : barePNG(path, warm);
}

void DecodeKit(benchmark::State& state)
{
	Picture& picture = pictureFor(state.range(0));
	state.SetLabel(picture.name);
	for (auto _ : state) {
		if (kitDecode(picture.path) == 0)
			state.SkipWithError("the kit did not decode the picture");
	}
}

void DecodeBare(benchmark::State& state)
{
	Picture& picture = pictureFor(state.range(0));
	state.SetLabel(picture.name);
	for (auto _ : state)
		bareFor(state.range(0), picture.path, state.range(1) != 0);
}

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values.empty() ? 0 : values[values.size() / 2];
}

void DecodeRatio(benchmark::State& state)
{
	Picture& picture = pictureFor(state.range(0));
	state.SetLabel(picture.name);
	std::vector<double> kit, bare, warm;
	using Clock = std::chrono::steady_clock;
	auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
	for (auto _ : state) {
		auto t0 = Clock::now();
		kitDecode(picture.path);
		auto t1 = Clock::now();
		bareFor(state.range(0), picture.path);
		auto t2 = Clock::now();
		bareFor(state.range(0), picture.path, true);
		auto t3 = Clock::now();
		kit.push_back(ms(t1 - t0));
		bare.push_back(ms(t2 - t1));
		warm.push_back(ms(t3 - t2));
	}
	double kitMedian = median(kit), bareMedian = median(bare), warmMedian = median(warm);
	state.counters["kit_ms"] = kitMedian;
	state.counters["bare_ms"] = bareMedian;
	state.counters["bare_warm_ms"] = warmMedian;
	state.counters["ratio"] = bareMedian > 0 ? kitMedian / bareMedian : 0;
	state.counters["ratio_warm"] = warmMedian > 0 ? kitMedian / warmMedian : 0;
}

// A decode as the viewer's window asks for it, in milliseconds (-1 when it
// fails). Sandboxed, the pool is let settle first, as it does while a
// picture is looked at, so a decoder is warm.
double fileDecodeMs(const std::string& path, bool sandboxed)
{
	FileDecoder::SetSandboxed(sandboxed);
	if (sandboxed)
		DecoderPool::Default().Settle();
	auto start = std::chrono::steady_clock::now();
	BBitmap* bitmap = nullptr;
	status_t status = FileDecoder::DecodeFile(path.c_str(), &bitmap);
	auto end = std::chrono::steady_clock::now();
	delete bitmap;
	FileDecoder::SetSandboxed(true);
	return status == B_OK ? std::chrono::duration<double, std::milli>(end - start).count() : -1;
}

// The JPEG untagged and in each wide space, decoded in turns: the medians
// and each space's ratio to the untagged one.
void DecodeColour(benchmark::State& state)
{
	bool sandboxed = state.range(0) != 0;
	std::vector<const Picture*> pictures = {&JPEGPicture()};
	for (auto& tagged : TaggedJPEGPictures())
		pictures.push_back(tagged.get());
	state.SetLabel(sandboxed ? "jpeg 6000x4000, sandboxed" : "jpeg 6000x4000, in process");
	std::vector<std::vector<double>> times(pictures.size());
	for (auto _ : state) {
		for (size_t i = 0; i < pictures.size(); i++) {
			double ms = fileDecodeMs(pictures[i]->path, sandboxed);
			if (ms < 0)
				state.SkipWithError("the kit did not decode a picture");
			times[i].push_back(ms);
		}
	}
	double untagged = median(times[0]);
	state.counters["untagged_ms"] = untagged;
	for (size_t i = 1; i < pictures.size(); i++) {
		double ms = median(times[i]);
		state.counters[std::string(pictures[i]->name) + "_ms"] = ms;
		state.counters[std::string(pictures[i]->name) + "_ratio"] = untagged > 0 ? ms / untagged : 0;
	}
	// In process the pool's; a decoder process has as many as the machine
	// lets it.
	state.counters["pool_threads"] = ThreadPool::Default().CountThreads();
}

// One band of a photograph converted on this thread alone, by our
// transform and by little-cms's own for the same profile, in turns: the
// medians in nanoseconds per pixel.
void ColourRows(benchmark::State& state)
{
	const WideSpace& space = kWideSpaces[state.range(0)];
	state.SetLabel(space.name);
	const int32 width = 6000, rows = 64;
	std::vector<uint8> rgb = photoLike(width, rows);
	std::vector<uint8> original(size_t(width) * rows * 4);
	for (size_t i = 0; i < size_t(width) * rows; i++) {
		original[i * 4 + 0] = rgb[i * 3 + 2];
		original[i * 4 + 1] = rgb[i * 3 + 1];
		original[i * 4 + 2] = rgb[i * 3 + 0];
		original[i * 4 + 3] = 255;
	}
	std::vector<uint8> profile = profileOf(space);
	auto ours = ColorTransform::ForProfile(profile.data(), profile.size(), ColorTransform::kBGRX8);
	cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
	cmsHPROFILE srgb = cmsCreate_sRGBProfile();
	cmsHTRANSFORM theirs = cmsCreateTransform(source, TYPE_BGRA_8, srgb, TYPE_BGRA_8,
		INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
	if (ours == nullptr || theirs == nullptr) {
		state.SkipWithError("no transform");
		return;
	}
	std::vector<uint8> pixels(original.size());
	std::vector<double> ourTimes, theirTimes;
	using Clock = std::chrono::steady_clock;
	auto nsPerPixel = [&](Clock::duration d) {
		return std::chrono::duration<double, std::nano>(d).count() / (double(width) * rows);
	};
	for (auto _ : state) {
		pixels = original;
		auto t0 = Clock::now();
		for (int32 y = 0; y < rows; y++) {
			uint8* row = pixels.data() + size_t(y) * width * 4;
			ours->ConvertRow(row, row, width);
		}
		auto t1 = Clock::now();
		benchmark::DoNotOptimize(pixels.data());
		pixels = original;
		auto t2 = Clock::now();
		for (int32 y = 0; y < rows; y++) {
			uint8* row = pixels.data() + size_t(y) * width * 4;
			cmsDoTransform(theirs, row, row, cmsUInt32Number(width));
		}
		auto t3 = Clock::now();
		benchmark::DoNotOptimize(pixels.data());
		ourTimes.push_back(nsPerPixel(t1 - t0));
		theirTimes.push_back(nsPerPixel(t3 - t2));
	}
	cmsDeleteTransform(theirs);
	cmsCloseProfile(srgb);
	cmsCloseProfile(source);
	double oursMedian = median(ourTimes), theirsMedian = median(theirTimes);
	state.counters["ours_ns_px"] = oursMedian;
	state.counters["lcms_ns_px"] = theirsMedian;
	state.counters["speedup"] = oursMedian > 0 ? theirsMedian / oursMedian : 0;
}

} // namespace

// Argument 0: the 24-megapixel JPEG; 1: the 8-megapixel PNG.
BENCHMARK(DecodeKit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// DecodeBare's second argument: 1 to reuse one buffer.
BENCHMARK(DecodeBare)
	->Args({0, 0})
	->Args({0, 1})
	->Args({1, 0})
	->Args({1, 1})
	->Unit(benchmark::kMillisecond)
	->UseRealTime();
BENCHMARK(DecodeRatio)->Arg(0)->Arg(1)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();
// DecodeColour's argument: 1 to decode through the sandboxed decoder.
BENCHMARK(DecodeColour)->Arg(0)->Arg(1)->Iterations(15)->Unit(benchmark::kMillisecond)
	->UseRealTime();
// ColourRows' argument: the wide space, in kWideSpaces' order.
BENCHMARK(ColourRows)->DenseRange(0, 2)->Iterations(31)->Unit(benchmark::kMillisecond);
