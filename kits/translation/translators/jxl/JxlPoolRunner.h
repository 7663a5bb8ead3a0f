#ifndef LUMO_JXL_POOL_RUNNER_H
#define LUMO_JXL_POOL_RUNNER_H

// libjxl's parallel runner over the kits' thread pool. libjxl's own runner
// starts a thread per core for every picture and joins them at the end;
// the pool's workers are started once for the process, so a small picture
// no longer pays for starting fifteen threads, and a system that gives no
// more threads costs speed, not the decode.

#include <jxl/parallel_runner.h>

// Pass as the runner with a null opaque pointer
// (JxlDecoderSetParallelRunner(d, JxlPoolRunner, nullptr)).
JxlParallelRetCode JxlPoolRunner(void* runnerOpaque, void* jpegxlOpaque, JxlParallelRunInit init,
                                 JxlParallelRunFunction function, uint32_t startRange,
                                 uint32_t endRange);

#endif
