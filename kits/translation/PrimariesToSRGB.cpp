/*
 * Multiplies the inverse of sRGB's colorant matrix by the profile's own, giving the matrix that
 * takes the profile's linear RGB through XYZ to linear sRGB.
 */
#include "PrimariesToSRGB.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

bool primaries_to_srgb(void* profile, double matrix[3][3])
{
	// Created on the first call and kept for all later ones.
	static void* const srgb = cmsCreate_sRGBProfile();
	if (srgb == nullptr)
		return false;
	const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
	                                      cmsSigBlueColorantTag};
	// Columns: each primary's XYZ.
	cmsMAT3 source, target;
	for (int c = 0; c < 3; c++) {
		auto* mine = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorants[c]));
		auto* theirs = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, colorants[c]));
		if (mine == nullptr || theirs == nullptr)
			return false;
		source.v[0].n[c] = mine->X;
		source.v[1].n[c] = mine->Y;
		source.v[2].n[c] = mine->Z;
		target.v[0].n[c] = theirs->X;
		target.v[1].n[c] = theirs->Y;
		target.v[2].n[c] = theirs->Z;
	}
	cmsMAT3 inverse, product;
	if (!_cmsMAT3inverse(&target, &inverse))
		return false;
	// The order matters: the source matrix applies first, then the inverse.
	_cmsMAT3per(&product, &inverse, &source);
	// `matrix` is written only here, so a false return leaves it untouched.
	for (int row = 0; row < 3; row++) {
		for (int column = 0; column < 3; column++)
			matrix[row][column] = product.v[row].n[column];
	}
	return true;
}
