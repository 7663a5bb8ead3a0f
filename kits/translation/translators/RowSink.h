#ifndef LUMO_ROW_SINK_H
#define LUMO_ROW_SINK_H

#include <GraphicsDefs.h>
#include <SupportDefs.h>

#include <cstddef>

// Where a decoder puts its picture: the size and colour space once, then the
// rows from top to bottom, already upright. A translator hands the rows on to
// its bitmap stream; tests may keep them in memory.
class RowSink {
public:
	virtual ~RowSink() = default;

	// Called once before any row. A sink may refuse the size.
	virtual status_t Begin(uint32 width, uint32 height, color_space space) = 0;
	// `count` rows in the layout of the colour space given to Begin, `stride`
	// bytes apart. The rows follow each other without gaps or overlap.
	virtual status_t PutRows(const uint8* rows, uint32 count, size_t stride) = 0;
};

#endif
