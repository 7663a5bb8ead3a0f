#ifndef LUMO_EXIF_ORIENTATION_H
#define LUMO_EXIF_ORIENTATION_H

// The orientation tag of an EXIF block (kit-internal, for translators).

#include <cstddef>

#include <SupportDefs.h>

// data is the TIFF structure of EXIF ("II*\0" or "MM\0*" first), as PNG's
// eXIf chunk holds it; JPEG's APP1 adds "Exif\0\0" before it, which is
// skipped when present. Returns 1..8, or 1 when there is no valid tag.
// Reads nothing outside data[0..size).
int32 exif_orientation(const uint8* data, size_t size);

#endif
