/*
 * Keeps named numbers, each with its own range, under one lock; a name must be declared before it
 * can be set, and reads as 0 until then.
 */
#include "TranslatorSettings.h"

#include <algorithm>

void
TranslatorSettings::Declare(const char* name, double initial, double minimum, double maximum)
{
	std::lock_guard<std::mutex> lock(fLock);
	fSettings[name] = Setting{std::clamp(initial, minimum, maximum), minimum, maximum};
}

double
TranslatorSettings::Value(const char* name) const
{
	std::lock_guard<std::mutex> lock(fLock);
	auto found = fSettings.find(name);
	return found == fSettings.end() ? 0 : found->second.value;
}

void
TranslatorSettings::SetValue(const char* name, double value)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto found = fSettings.find(name);
	if (found == fSettings.end())
		return;
	// Only NaN differs from itself; std::clamp would pass it through, so the old value is kept.
	if (value != value)
		return;
	found->second.value = std::clamp(value, found->second.minimum, found->second.maximum);
}
