// Whether FileDecoder decodes in a decoder process, kept apart from how it
// opens files.
#include <FileDecoder.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "DecoderPool.h"

namespace {

bool sandboxed_by_default()
{
	const char* off = getenv("LUMO_NO_SANDBOX");
	return off == nullptr || off[0] == '\0' || strcmp(off, "0") == 0;
}

std::atomic<bool>& sandboxed()
{
	static std::atomic<bool> sSandboxed{sandboxed_by_default()};
	return sSandboxed;
}

} // namespace

void FileDecoder::SetSandboxed(bool value)
{
	sandboxed().store(value, std::memory_order_relaxed);
}

bool FileDecoder::IsSandboxed()
{
	return sandboxed().load(std::memory_order_relaxed);
}

void FileDecoder::StartDecoders()
{
	if (IsSandboxed())
		DecoderPool::Default();
}
