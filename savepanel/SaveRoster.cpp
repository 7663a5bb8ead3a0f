/*
 * Keeps the roster used for saving in one atomic pointer, looked up on each call, where null
 * selects the default.
 */
#include "SaveRoster.h"

#include <atomic>

#include <TranslatorRoster.h>

namespace {
std::atomic<BTranslatorRoster*> sRoster{nullptr};
}

BTranslatorRoster* save_roster()
{
	BTranslatorRoster* roster = sRoster.load();
	return roster != nullptr ? roster : BTranslatorRoster::Default();
}

void set_save_roster(BTranslatorRoster* roster)
{
	sRoster.store(roster);
}
