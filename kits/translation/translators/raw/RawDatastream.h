#ifndef LUMO_RAW_DATASTREAM_H
#define LUMO_RAW_DATASTREAM_H

// libraw's view of a BPositionIO, read through a small buffer, so that
// telling a raw file from an ordinary TIFF needs only the bytes libraw
// looks at rather than the whole file in memory.

#include <libraw/libraw_datastream.h>

#include <SupportDefs.h>

class BPositionIO;

class RawDatastream : public LibRaw_abstract_datastream {
public:
	// Reads source from its current position to its end; the source must
	// outlive the stream.
	explicit RawDatastream(BPositionIO* source);

	int valid() override { return fSize >= 0; }
	int read(void* buffer, size_t size, size_t count) override;
	int seek(INT64 offset, int whence) override;
	INT64 tell() override { return fPosition; }
	INT64 size() override { return fSize; }
	int get_char() override;
	char* gets(char* line, int size) override;
	int scanf_one(const char* format, void* value) override;
	int eof() override { return fPosition >= fSize; }
	void* make_jas_stream() override { return nullptr; }

private:
	bool _Fill();

	BPositionIO* fSource;
	off_t fStart;
	INT64 fSize = -1;
	INT64 fPosition = 0;
	uint8 fBuffer[16384];
	INT64 fBufferStart = 0; // file offset of fBuffer[0]
	size_t fBufferFill = 0;
};

#endif
