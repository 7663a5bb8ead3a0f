// libpng against libspng on one PNG, in the same run: is the PNG
// translator's library the limit?
//
//   LUMO_BENCH_PNG=perfimg/photo_4k.png lumo_bench --benchmark_filter=PngLibraries
//
// Each iteration decodes the file once with each, in turn, so that both see
// the same machine; the counters are their medians. libpng is timed into
// the kits' byte order (B, G, R, A) and into R, G, B, A, libspng into
// R, G, B, A (it has no B, G, R order), each into a buffer it reuses, so
// that page faults do not hide the codecs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>
#ifdef LUMO_HAVE_SPNG
#include <spng.h>
#endif

namespace {

std::vector<unsigned char> readFile(const char* path)
{
	std::vector<unsigned char> bytes;
	if (FILE* file = fopen(path, "rb")) {
		unsigned char buffer[1 << 16];
		size_t n;
		while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
			bytes.insert(bytes.end(), buffer, buffer + n);
		fclose(file);
	}
	return bytes;
}

bool decodeLibpng(const std::vector<unsigned char>& file, png_uint_32 format,
	std::vector<unsigned char>* pixels)
{
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
		return false;
	image.format = format;
	pixels->resize(PNG_IMAGE_SIZE(image));
	bool ok = png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr) != 0;
	png_image_free(&image);
	return ok;
}

#ifdef LUMO_HAVE_SPNG
bool decodeLibspng(const std::vector<unsigned char>& file, std::vector<unsigned char>* pixels)
{
	spng_ctx* context = spng_ctx_new(0);
	if (context == nullptr)
		return false;
	size_t size = 0;
	bool ok = spng_set_png_buffer(context, file.data(), file.size()) == 0
		&& spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size) == 0;
	if (ok) {
		pixels->resize(size);
		ok = spng_decode_image(context, pixels->data(), size, SPNG_FMT_RGBA8, 0) == 0;
	}
	spng_ctx_free(context);
	return ok;
}
#endif

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values.empty() ? 0 : values[values.size() / 2];
}

void PngLibraries(benchmark::State& state)
{
	const char* path = getenv("LUMO_BENCH_PNG");
	if (path == nullptr) {
		state.SkipWithError("LUMO_BENCH_PNG names no PNG");
		return;
	}
	std::vector<unsigned char> file = readFile(path);
	std::vector<unsigned char> bgra, rgba, spngRgba;
	std::vector<double> libpngBgra, libpngRgba, libspngRgba;
	using Clock = std::chrono::steady_clock;
	auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
	for (auto _ : state) {
		auto t0 = Clock::now();
		bool ok = decodeLibpng(file, PNG_FORMAT_BGRA, &bgra);
		auto t1 = Clock::now();
		ok = decodeLibpng(file, PNG_FORMAT_RGBA, &rgba) && ok;
		auto t2 = Clock::now();
#ifdef LUMO_HAVE_SPNG
		ok = decodeLibspng(file, &spngRgba) && ok;
#endif
		auto t3 = Clock::now();
		if (!ok) {
			state.SkipWithError("a library did not decode the file");
			return;
		}
		libpngBgra.push_back(ms(t1 - t0));
		libpngRgba.push_back(ms(t2 - t1));
		libspngRgba.push_back(ms(t3 - t2));
	}
	state.counters["libpng_bgra_ms"] = median(libpngBgra);
	state.counters["libpng_rgba_ms"] = median(libpngRgba);
#ifdef LUMO_HAVE_SPNG
	state.counters["libspng_rgba_ms"] = median(libspngRgba);
	// The same pixels, or the comparison means nothing.
	state.counters["same_pixels"] = spngRgba == rgba ? 1 : 0;
#endif
}

} // namespace

BENCHMARK(PngLibraries)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();
