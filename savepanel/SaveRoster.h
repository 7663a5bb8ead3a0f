#ifndef SAVE_ROSTER_H
#define SAVE_ROSTER_H

class BTranslatorRoster;

// The roster the save panel builds its format menu from and that saving
// translates through: BTranslatorRoster::Default() unless a test installed
// its own (with fake translators). Null restores the default. The roster
// stays the caller's.
BTranslatorRoster* save_roster();
void set_save_roster(BTranslatorRoster* roster);

#endif
