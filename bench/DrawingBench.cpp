// Drawing a big picture: scaled the first time (no halved levels, no kept
// rendition), scaled again at the same size, and copied unscaled; cairo's
// own good filter drawing the same picture is the reference.
//
//   lumo_bench --benchmark_filter=Drawing --benchmark_repetitions=9
//       --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include <cairo.h>

#include <Bitmap.h>
#include <Painter.h>

namespace {

constexpr int32 kPictureWidth = 6000;
constexpr int32 kPictureHeight = 4000;

// Built on the first call and kept for the life of the process, so the benchmarks share one bitmap
// at one address. Callers fetch it before their timed loop, which keeps the filling out of the
// figures.
const BBitmap& Picture()
{
	static BBitmap* picture = [] {
		auto* bitmap = new BBitmap(BRect(0, 0, kPictureWidth - 1, kPictureHeight - 1), B_RGB32);
		auto* bits = static_cast<uint8*>(bitmap->WritableBits());
		for (int32 y = 0; y < kPictureHeight; y++) {
			uint8* row = bits + int64(y) * bitmap->BytesPerRow();
			for (int32 x = 0; x < kPictureWidth; x++) {
				// The casts keep the low eight bits, which makes the pattern wrap and vary across
				// the picture: x = 100, y = 50 gives 750, 258 and 150, stored as 238, 2 and 150.
				row[x * 4] = static_cast<uint8>(x * 7 + y);
				row[x * 4 + 1] = static_cast<uint8>((x ^ y) * 3);
				row[x * 4 + 2] = static_cast<uint8>(y * 5 - x);
				row[x * 4 + 3] = 255;
			}
		}
		return bitmap;
	}();
	return *picture;
}

// Target hands out a bare pointer into pixels, so the Screen must outlive its Painter and the
// vector must not be resized meanwhile. Rows are packed at four bytes a pixel: 1920 wide gives a
// stride of 7680.
struct Screen {
	Screen(int32 w, int32 h) : width(w), height(h), pixels(size_t(w) * h * 4, 0) {}
	PixelTarget Target() { return {pixels.data(), width, height, width * 4}; }
	int32 width, height;
	std::vector<uint8> pixels;
};

void DrawingScaledCold(benchmark::State& state)
{
	const BBitmap& picture = Picture();
	Screen screen(state.range(0), state.range(1));
	Painter painter(screen.Target());
	const BRect dst(0, 0, screen.width - 1, screen.height - 1);
	for (auto _ : state) {
		// Inside the timed loop, so each draw starts cold; the cost of forgetting is counted too.
		Painter::ForgetCaches(&picture);
		painter.DrawBitmap(&picture, picture.Bounds(), dst);
		benchmark::DoNotOptimize(screen.pixels.data());
	}
}

void DrawingScaledCached(benchmark::State& state)
{
	const BBitmap& picture = Picture();
	Screen screen(state.range(0), state.range(1));
	Painter painter(screen.Target());
	const BRect dst(0, 0, screen.width - 1, screen.height - 1);
	// Untimed first draw, so that the loop measures only repeats at a size already drawn.
	painter.DrawBitmap(&picture, picture.Bounds(), dst);
	for (auto _ : state) {
		painter.DrawBitmap(&picture, picture.Bounds(), dst);
		benchmark::DoNotOptimize(screen.pixels.data());
	}
}

// A window being resized: the halved levels are kept, but every size is new.
void DrawingScaledNewSize(benchmark::State& state)
{
	const BBitmap& picture = Picture();
	Screen screen(1920, 1080);
	Painter painter(screen.Target());
	painter.DrawBitmap(&picture, picture.Bounds(), BRect(0, 0, 1919, 1079));
	int32 shrink = 0;
	for (auto _ : state) {
		// Runs 1 to 7 and then 0, so successive draws differ in size: BRect edges are inclusive,
		// giving 1919 x 1079 pixels first, 1913 x 1073 at shrink 7, then 1920 x 1080.
		shrink = (shrink + 1) % 8;
		painter.DrawBitmap(&picture, picture.Bounds(), BRect(0, 0, 1919 - shrink, 1079 - shrink));
		benchmark::DoNotOptimize(screen.pixels.data());
	}
}

void DrawingUnscaledCopy(benchmark::State& state)
{
	BBitmap frame(BRect(0, 0, 1919, 1079), B_RGB32);
	memset(frame.WritableBits(), 0x5a, frame.BitsLength());
	Screen screen(1920, 1080);
	Painter painter(screen.Target());
	for (auto _ : state) {
		painter.DrawBitmap(&frame, BPoint(0, 0));
		benchmark::DoNotOptimize(screen.pixels.data());
	}
}

// The reference: cairo scaling the picture itself with the given filter.
void DrawingCairo(benchmark::State& state, cairo_filter_t filter)
{
	const BBitmap& picture = Picture();
	Screen screen(state.range(0), state.range(1));
	// Cairo draws from the bitmap's own memory without a copy; the const_cast is only for its
	// signature, as this surface is just read.
	cairo_surface_t* source = cairo_image_surface_create_for_data(
	    static_cast<uint8*>(const_cast<void*>(picture.Bits())), CAIRO_FORMAT_RGB24, picture.Width(),
	    picture.Height(), picture.BytesPerRow());
	cairo_surface_t* target = cairo_image_surface_create_for_data(
	    screen.pixels.data(), CAIRO_FORMAT_RGB24, screen.width, screen.height, screen.width * 4);
	cairo_t* cr = cairo_create(target);
	for (auto _ : state) {
		// Without the save and restore the scale would compound: 1920 / 6000 is 0.32, and a second
		// pass would draw at 0.1024.
		cairo_save(cr);
		cairo_scale(cr, double(screen.width) / picture.Width(),
		            double(screen.height) / picture.Height());
		cairo_set_source_surface(cr, source, 0, 0);
		// The filter belongs to the pattern that the line above has just created, so it must be
		// set again on each pass.
		cairo_pattern_set_filter(cairo_get_source(cr), filter);
		// Replaces the target's pixels instead of blending over them.
		cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
		cairo_paint(cr);
		cairo_restore(cr);
		cairo_surface_flush(target);
		benchmark::DoNotOptimize(screen.pixels.data());
	}
	// Released before screen goes out of scope, since the target surface points into its pixels.
	cairo_destroy(cr);
	cairo_surface_destroy(target);
	cairo_surface_destroy(source);
}

void DrawingCairoGood(benchmark::State& state)
{
	DrawingCairo(state, CAIRO_FILTER_GOOD);
}

void DrawingCairoBilinear(benchmark::State& state)
{
	DrawingCairo(state, CAIRO_FILTER_BILINEAR);
}

} // namespace

// 1620 x 1080 keeps the picture's 3:2 shape, scaling both ways by 0.27, while 1920 x 1080 scales
// by 0.32 across and 0.27 down. Real time also counts work done on other threads.
BENCHMARK(DrawingScaledCold)
    ->Args({1920, 1080})
    ->Args({1620, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DrawingScaledCached)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DrawingScaledNewSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DrawingUnscaledCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DrawingCairoGood)
    ->Args({1920, 1080})
    ->Args({1620, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DrawingCairoBilinear)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
