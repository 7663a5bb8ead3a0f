#ifndef LUMO_PRIMARIES_TO_SRGB_H
#define LUMO_PRIMARIES_TO_SRGB_H

// The matrix that takes a matrix-shaper RGB profile's linear light to
// sRGB's (kit-internal, for the colour kit's own fast paths): its colorants
// against sRGB's, both adapted to D50 as profiles store them. Rows and
// columns in R, G, B order. False when the profile lacks a colorant or
// sRGB's cannot be inverted. profile is a cmsHPROFILE.
bool primaries_to_srgb(void* profile, double matrix[3][3]);

#endif
