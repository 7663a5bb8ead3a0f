#include "IsoSampleTable.h"

#include <cstring>
#include <initializer_list>

#include <DataIO.h>

namespace {

// The movie box is read whole; sample tables of a million frames fit.
constexpr uint64 kMaxMovieBox = 64 << 20;

uint32 be32(const uint8* p)
{
	return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3];
}

uint64 be64(const uint8* p)
{
	return uint64(be32(p)) << 32 | be32(p + 4);
}

// A box within [data, data + size): its type, and its body.
struct Box {
	char type[4];
	const uint8* body;
	uint64 size;
};

// The boxes one after the other in a buffer; a box that claims more than
// the buffer holds is broken.
class BoxReader {
public:
	BoxReader(const uint8* data, uint64 size) : fData(data), fLeft(size) {}

	// False at the end; *broken when a box runs past it.
	bool Next(Box* box, bool* broken)
	{
		if (fLeft < 8) {
			*broken = fLeft != 0;
			return false;
		}
		uint64 size = be32(fData);
		uint64 header = 8;
		if (size == 1) {
			if (fLeft < 16) {
				*broken = true;
				return false;
			}
			size = be64(fData + 8);
			header = 16;
		} else if (size == 0) {
			size = fLeft;
		}
		if (size < header || size > fLeft) {
			*broken = true;
			return false;
		}
		memcpy(box->type, fData + 4, 4);
		box->body = fData + header;
		box->size = size - header;
		fData += size;
		fLeft -= size;
		return true;
	}

private:
	const uint8* fData;
	uint64 fLeft;
};

bool is(const Box& box, const char* type)
{
	return memcmp(box.type, type, 4) == 0;
}

// The first box of the type among the children of parent (null for none),
// or *broken.
bool find(const uint8* data, uint64 size, const char* type, Box* out, bool* broken)
{
	BoxReader reader(data, size);
	Box box;
	while (reader.Next(&box, broken)) {
		if (is(box, type)) {
			*out = box;
			return true;
		}
	}
	return false;
}

bool find(const Box& parent, const char* type, Box* out, bool* broken)
{
	return find(parent.body, parent.size, type, out, broken);
}

// A path of boxes below parent.
bool find_path(const Box& parent, std::initializer_list<const char*> path, Box* out, bool* broken)
{
	Box at = parent;
	for (const char* type : path) {
		if (!find(at, type, &at, broken))
			return false;
	}
	*out = at;
	return true;
}

} // namespace

status_t IsoSampleTable::Read(BPositionIO* file, const char entryType[4])
{
	fSamples.clear();
	off_t fileSize = 0;
	if (file->GetSize(&fileSize) != B_OK || fileSize < 0)
		return B_IO_ERROR;

	// The movie box among the file's top-level boxes.
	uint64 at = 0;
	uint64 movieAt = 0;
	uint64 movieSize = 0;
	while (at + 8 <= uint64(fileSize)) {
		uint8 head[16];
		if (file->ReadAt(off_t(at), head, 16) < 8)
			return B_ILLEGAL_DATA;
		uint64 size = be32(head);
		uint64 header = 8;
		if (size == 1) {
			if (at + 16 > uint64(fileSize))
				return B_ILLEGAL_DATA;
			size = be64(head + 8);
			header = 16;
		} else if (size == 0) {
			size = uint64(fileSize) - at;
		}
		if (size < header || size > uint64(fileSize) - at)
			return B_ILLEGAL_DATA;
		if (memcmp(head + 4, "moov", 4) == 0) {
			movieAt = at + header;
			movieSize = size - header;
			break;
		}
		at += size;
	}
	if (movieSize == 0)
		return B_NO_TRANSLATOR;
	if (movieSize > kMaxMovieBox)
		return B_ILLEGAL_DATA;
	std::vector<uint8> movie(movieSize);
	if (file->ReadAt(off_t(movieAt), movie.data(), movie.size()) != ssize_t(movie.size()))
		return B_ILLEGAL_DATA;

	bool broken = false;
	BoxReader tracks(movie.data(), movie.size());
	Box track;
	while (tracks.Next(&track, &broken)) {
		if (!is(track, "trak"))
			continue;
		Box handler, mediaHeader, table;
		if (!find_path(track, {"mdia", "hdlr"}, &handler, &broken) || handler.size < 12)
			continue;
		if (memcmp(handler.body + 8, "pict", 4) != 0 && memcmp(handler.body + 8, "vide", 4) != 0)
			continue;
		if (!find_path(track, {"mdia", "mdhd"}, &mediaHeader, &broken) ||
		    !find_path(track, {"mdia", "minf", "stbl"}, &table, &broken))
			return B_ILLEGAL_DATA;

		// The timescale: version 1 has 64-bit times before it.
		if (mediaHeader.size < 4)
			return B_ILLEGAL_DATA;
		uint64 scaleAt = mediaHeader.body[0] == 1 ? 20 : 12;
		if (mediaHeader.size < scaleAt + 4)
			return B_ILLEGAL_DATA;
		uint32 timescale = be32(mediaHeader.body + scaleAt);
		if (timescale == 0)
			return B_ILLEGAL_DATA;

		// The sample description: one entry of the type asked for.
		Box descriptions;
		if (!find(table, "stsd", &descriptions, &broken) || descriptions.size < 8)
			return B_ILLEGAL_DATA;
		Box entry;
		bool entryBroken = false;
		if (!find(descriptions.body + 8, descriptions.size - 8, entryType, &entry, &entryBroken))
			return entryBroken ? B_ILLEGAL_DATA : B_NO_TRANSLATOR;
		// A visual sample entry: 6 reserved, 2 reference index, 16 more,
		// then width and height, 50 more bytes before its own boxes.
		constexpr uint64 kVisualEntry = 78;
		if (entry.size < kVisualEntry)
			return B_ILLEGAL_DATA;
		fWidth = uint32(entry.body[24]) << 8 | entry.body[25];
		fHeight = uint32(entry.body[26]) << 8 | entry.body[27];
		// Sizes.
		Box sizes;
		if (!find(table, "stsz", &sizes, &broken) || sizes.size < 12)
			return B_ILLEGAL_DATA;
		uint32 fixedSize = be32(sizes.body + 4);
		uint32 count = be32(sizes.body + 8);
		// Samples of one size must all fit in the file, before a table of
		// them is made.
		if (count == 0 || count > kMaxSamples ||
		    (fixedSize == 0 && sizes.size < 12 + uint64(count) * 4) ||
		    uint64(count) * fixedSize > uint64(fileSize))
			return B_ILLEGAL_DATA;
		fSamples.resize(count);
		for (uint32 i = 0; i < count; i++)
			fSamples[i].size = fixedSize != 0 ? fixedSize : be32(sizes.body + 12 + uint64(i) * 4);

		// Durations, run-length coded.
		Box times;
		if (!find(table, "stts", &times, &broken) || times.size < 8)
			return B_ILLEGAL_DATA;
		uint32 runs = be32(times.body + 4);
		if (times.size < 8 + uint64(runs) * 8)
			return B_ILLEGAL_DATA;
		uint32 sample = 0;
		for (uint32 r = 0; r < runs && sample < count; r++) {
			uint32 run = be32(times.body + 8 + uint64(r) * 8);
			uint32 delta = be32(times.body + 12 + uint64(r) * 8);
			for (uint32 k = 0; k < run && sample < count; k++)
				fSamples[sample++].duration = bigtime_t(delta) * 1000000 / timescale;
		}
		if (sample < count)
			return B_ILLEGAL_DATA;

		// Chunks: their offsets, and how many samples each holds.
		Box offsets;
		bool wide = false;
		if (!find(table, "stco", &offsets, &broken)) {
			if (!find(table, "co64", &offsets, &broken))
				return B_ILLEGAL_DATA;
			wide = true;
		}
		if (offsets.size < 8)
			return B_ILLEGAL_DATA;
		uint32 chunks = be32(offsets.body + 4);
		if (offsets.size < 8 + uint64(chunks) * (wide ? 8 : 4))
			return B_ILLEGAL_DATA;
		Box toChunk;
		if (!find(table, "stsc", &toChunk, &broken) || toChunk.size < 8)
			return B_ILLEGAL_DATA;
		uint32 entries = be32(toChunk.body + 4);
		if (entries == 0 || toChunk.size < 8 + uint64(entries) * 12)
			return B_ILLEGAL_DATA;
		sample = 0;
		for (uint32 e = 0; e < entries && sample < count; e++) {
			const uint8* row = toChunk.body + 8 + uint64(e) * 12;
			uint32 first = be32(row);
			uint32 perChunk = be32(row + 4);
			uint32 last = e + 1 < entries ? be32(row + 12) : chunks + 1;
			if (first == 0 || last < first || last > chunks + 1 || perChunk == 0)
				return B_ILLEGAL_DATA;
			for (uint32 chunk = first; chunk < last && sample < count; chunk++) {
				const uint8* slot = offsets.body + 8 + uint64(chunk - 1) * (wide ? 8 : 4);
				uint64 offset = wide ? be64(slot) : be32(slot);
				for (uint32 k = 0; k < perChunk && sample < count; k++) {
					if (offset > uint64(fileSize) ||
					    fSamples[sample].size > uint64(fileSize) - offset)
						return B_ILLEGAL_DATA;
					fSamples[sample].offset = offset;
					offset += fSamples[sample].size;
					sample++;
				}
			}
		}
		if (sample < count)
			return B_ILLEGAL_DATA;
		return B_OK;
	}
	return broken ? B_ILLEGAL_DATA : B_NO_TRANSLATOR;
}
