#ifndef LUMO_TIFF_LAYOUT_H
#define LUMO_TIFF_LAYOUT_H

// A check of the TIFF structure many raw files are built on, made before
// libraw sees them: libraw 0.20 trusts the offsets and counts of the
// entries it reads, and a crafted entry pointing past the end of the file
// makes it read wild memory. A camera writes every entry of its main
// directories inside the file, so a file whose entries do not fit is
// refused here.

#include <SupportDefs.h>

class BPositionIO;

class TiffLayout {
public:
	// True when source (from its position) is no TIFF-like file at all
	// (nothing to check), or when every entry of its chain of directories,
	// their sub-directories and the EXIF directory lies inside it.
	static bool Plausible(BPositionIO* source);
};

#endif
