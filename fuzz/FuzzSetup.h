#ifndef LUMO_FUZZ_SETUP_H
#define LUMO_FUZZ_SETUP_H

// What every translator's fuzz target sets once, before the first input.
//
// A few bytes can declare a canvas of 2^28 pixels, and a run-length or
// palette stream can fill it: at the viewer's pixel limit one such input
// costs seconds under the sanitizers, and the fuzzer spends its time
// filling memory instead of reaching code. Below the limit set here the
// header is refused by the same check as a real bomb, so the refusal path
// is still exercised; everything smaller decodes in full. 256 x 256 is
// room for every row, tile and block layout, and filling a megapixel made
// the campaign's BMP, TGA, raw and JPEG 2000 targets two to seven times
// slower for the same coverage, within a few edges.
//
// The work a decoder splits runs on the calling thread: the campaign runs
// a fuzzer per core already, and waking the kits' pool (libjxl's stages)
// or OpenMP's spinning workers (libraw) for each tiny stage of a fuzzed
// picture costs more than the stage. So does dav1d's pool, which libheif
// 1.15 lets dav1d size by the cores it may run on and starts for every
// image: the fuzzer tells it there is one.

#include <cstdlib>

#include <pthread.h>

#include <ThreadStart.h>
#include <TranslatorFormats.h>

constexpr int64 kFuzzPixelLimit = int64(1) << 16;

extern "C" int pthread_getaffinity_np(pthread_t, size_t size, cpu_set_t* set) noexcept
{
	CPU_ZERO_S(size, set);
	CPU_SET_S(0, size, set);
	return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	translator_set_pixel_limit(kFuzzPixelLimit);
	setenv("OMP_NUM_THREADS", "1", 0);
	lumo::limit_thread_starts_for_tests(0);
	return 0;
}

#endif
