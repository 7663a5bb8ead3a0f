// Feeds arbitrary bytes to the monitor transform as the profile a desktop
// advertises, and converts two rows through whatever it accepts.
#include <MonitorTransform.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	uint8 source[2][64 * 4];
	uint8 target[2][64 * 4];
	for (size_t i = 0; i < sizeof(source); i++)
		source[i / sizeof(source[0])][i % sizeof(source[0])] = uint8(i * 37);
	auto transform = lumo::MonitorTransform::ForProfile(data, size);
	if (transform != nullptr)
		transform->Convert(source[0], sizeof(source[0]), target[0], sizeof(target[0]), 64, 2);
	return 0;
}
