#include <BuiltinTranslators.h>

// One row per translator, ids fixed: they are what the save panel's
// messages carry. Keep the rows in id order, before the end marker.

namespace {

const builtin_translator kBuiltins[] = {
	{0, nullptr, nullptr}, // end marker
};

} // namespace

const builtin_translator* builtin_translators(int32* outCount)
{
	int32 count = 0;
	while (kBuiltins[count].make != nullptr)
		count++;
	*outCount = count;
	return kBuiltins;
}
