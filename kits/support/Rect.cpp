/*
 * Writes a rectangle's edges to standard output with one decimal each.
 */
#include <Rect.h>

#include <cstdio>

void BRect::PrintToStream() const
{
	std::printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", left, top, right, bottom);
}
