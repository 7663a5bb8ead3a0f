// Measuring and drawing a status line: the same text again (a label
// redrawn), a new text every time (the status line of each next picture),
// and in another script. cairo drawing the same Latin text with the same
// face and no fallback, shaping or bidi is the reference.
//
//   lumo_bench --benchmark_filter=Text --benchmark_repetitions=9
//       --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <cairo.h>

#include <Font.h>
#include <Painter.h>

namespace {

const char kStatus[] = "Width: 6143 Height: 4095 holiday-2026-08-14-0042.jpg";
const char kJapanese[] = "Width: 6143 Height: 4095 "
                         "\xe5\x86\x99\xe7\x9c\x9f\xe3\x81\xae\xe7\x94\xbb\xe5\x83\x8f.jpg";

// Texts a cache has not seen: the picture number changes.
std::string Numbered(const char* base, int64_t n)
{
	return std::string(base) + " #" + std::to_string(n);
}

void TextWidthSame(benchmark::State& state)
{
	for (auto _ : state)
		benchmark::DoNotOptimize(be_plain_font->StringWidth(kStatus));
}

void TextWidthNew(benchmark::State& state)
{
	int64_t n = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(be_plain_font->StringWidth(Numbered(kStatus, n++).c_str()));
}

void TextWidthNewJapanese(benchmark::State& state)
{
	int64_t n = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(be_plain_font->StringWidth(Numbered(kJapanese, n++).c_str()));
}

void TextDrawNew(benchmark::State& state)
{
	std::vector<uint8> pixels(640 * 20 * 4, 0xd8);
	Painter painter(PixelTarget{pixels.data(), 640, 20, 640 * 4});
	int64_t n = 0;
	for (auto _ : state) {
		painter.DrawString(Numbered(kStatus, n++).c_str(), BPoint(2, 14));
		benchmark::DoNotOptimize(pixels.data());
	}
}

// The reference: cairo's own text path on the same face and size.
void TextDrawCairoReference(benchmark::State& state)
{
	std::vector<uint8> pixels(640 * 20 * 4, 0xd8);
	cairo_surface_t* surface =
	    cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_RGB24, 640, 20, 640 * 4);
	cairo_t* cr = cairo_create(surface);
	cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
	cairo_set_font_size(cr, 12);
	cairo_set_source_rgb(cr, 0, 0, 0);
	int64_t n = 0;
	for (auto _ : state) {
		cairo_move_to(cr, 2, 15);
		cairo_show_text(cr, Numbered(kStatus, n++).c_str());
		cairo_surface_flush(surface);
		benchmark::DoNotOptimize(pixels.data());
	}
	cairo_destroy(cr);
	cairo_surface_destroy(surface);
}

} // namespace

BENCHMARK(TextWidthSame)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextWidthNew)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextWidthNewJapanese)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextDrawNew)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextDrawCairoReference)->Unit(benchmark::kMicrosecond);
