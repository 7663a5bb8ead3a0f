#ifndef LUMO_STORAGE_DEFS_H
#define LUMO_STORAGE_DEFS_H

#include <SupportDefs.h>

#define B_FILE_NAME_LENGTH 256
#define B_PATH_NAME_LENGTH 1024
#define B_ATTR_NAME_LENGTH (B_FILE_NAME_LENGTH - 1)

// Open modes of BFile: one access mode, or-ed with any of the flags.
enum {
	B_READ_ONLY = 0x0000,
	B_WRITE_ONLY = 0x0001,
	B_READ_WRITE = 0x0002,
	B_ACCESS_MODE_MASK = 0x0003,

	B_FAIL_IF_EXISTS = 0x0100,  // with B_CREATE_FILE: only a new file
	B_CREATE_FILE = 0x0200,     // make the file when it does not exist
	B_ERASE_FILE = 0x0400,      // empty it when it does
	B_OPEN_AT_END = 0x0800,     // every write appends
};

// Node flavours, as the file panel takes them.
enum node_flavor {
	B_FILE_NODE = 0x01,
	B_SYMLINK_NODE = 0x02,
	B_DIRECTORY_NODE = 0x04,
	B_ANY_NODE = 0x07,
};

#endif
