#ifndef LUMO_RECEIVED_FILES_H
#define LUMO_RECEIVED_FILES_H

// Kit-internal: the folder of the last file the application received,
// whichever way it came (the command line, a drop, a refs message, a file
// panel). A file panel made without a folder opens there, where the user
// was last working, rather than in a folder of its own choosing. Any
// thread.

#include <string>

#include <SupportDefs.h>

class BMessage;

// Looks at a message a looper is about to dispatch: the first entry of its
// "refs", or the first argument of B_ARGV_RECEIVED that names an entry.
void received_files_note(const BMessage& message);

// Empty while nothing was received. *generation (when given) grows with
// every file noted, so a panel can tell that a new one came.
std::string received_files_folder(uint64* generation = nullptr);

#endif
