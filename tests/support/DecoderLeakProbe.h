#ifndef LUMO_DECODER_LEAK_PROBE_H
#define LUMO_DECODER_LEAK_PROBE_H

// What decoding in decoder processes could leave behind in the test
// process: descriptors, child processes (zombies included) and mappings of
// the decoders' shared memory. Counted when made, after the decoder pool
// has settled, and checked against that when asked; what the pool's warm
// decoders hold is not counted.

#include <SupportDefs.h>

class DecoderLeakProbe {
public:
	DecoderLeakProbe();

	// Waits for the pool to reap what it used, then expects the counts
	// the probe started with (gtest failures otherwise).
	void ExpectNothingLeft();

	static int32 CountDescriptors();
	static int32 CountChildren();
	// Mappings of decoder shared memory in this process.
	static int32 MappedPixels();
	// Whether address lies in such a mapping.
	static bool InDecoderMemory(const void* address);

private:
	int32 fDescriptors;
	int32 fChildren;
	int32 fMapped;
};

#endif
