#ifndef LUMO_TRANSLATOR_SETTINGS_H
#define LUMO_TRANSLATOR_SETTINGS_H

#include <SupportDefs.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

// A translator's settings for this run, shared between the translator and
// the configuration views made for it (which may outlive a test's roster):
// named numbers, each clamped to the range it was declared with. Any thread.
class TranslatorSettings {
public:
	static std::shared_ptr<TranslatorSettings> Make() { return std::make_shared<TranslatorSettings>(); }

	void Declare(const char* name, double initial, double minimum, double maximum);
	// Unknown names read as 0 and are not stored.
	double Value(const char* name) const;
	void SetValue(const char* name, double value);

private:
	struct Setting {
		double value;
		double minimum;
		double maximum;
	};

	mutable std::mutex fLock;
	std::map<std::string, Setting> fSettings;
};

#endif
