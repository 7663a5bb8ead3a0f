/*
 * Serves libraw's stream calls from a BPositionIO by positional reads, with offsets counted from
 * where the source stood at construction. Single characters, and the lines and numbers built on
 * them, come through the buffer; block reads use what it holds and fetch the rest directly. Both
 * share fPosition, so they can be mixed freely.
 */
#include "RawDatastream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <DataIO.h>

// If the size cannot be had, fSize stays -1: valid() is then false and reads return nothing.
RawDatastream::RawDatastream(BPositionIO* source) : fSource(source), fStart(source->Position())
{
	off_t size = 0;
	if (source->GetSize(&size) == B_OK && size >= fStart)
		fSize = size - fStart;
}

// Loads the buffer from fPosition onwards without moving fPosition.
bool RawDatastream::_Fill()
{
	if (fPosition >= fSize)
		return false;
	ssize_t n = fSource->ReadAt(fStart + fPosition, fBuffer, sizeof(fBuffer));
	if (n <= 0)
		return false;
	fBufferStart = fPosition;
	fBufferFill = size_t(n);
	return true;
}

// Returns whole items, but the position moves by bytes: with 18 bytes left, ten items of 4 return
// 4 and advance 18.
int RawDatastream::read(void* buffer, size_t size, size_t count)
{
	if (size == 0 || count == 0 || fPosition >= fSize)
		return 0;
	size_t wanted = size * count;
	// Dividing back exposes a product that wrapped around.
	if (wanted / count != size)
		return 0;
	wanted = size_t(std::min<INT64>(INT64(wanted), fSize - fPosition));
	auto* out = static_cast<uint8*>(buffer);
	size_t done = 0;
	// What the buffer holds first, then straight from the source.
	if (fPosition >= fBufferStart && fPosition < fBufferStart + INT64(fBufferFill)) {
		size_t from = size_t(fPosition - fBufferStart);
		size_t n = std::min(wanted, fBufferFill - from);
		memcpy(out, fBuffer + from, n);
		done = n;
	}
	while (done < wanted) {
		ssize_t n = fSource->ReadAt(fStart + fPosition + INT64(done), out + done, wanted - done);
		if (n <= 0)
			break;
		done += size_t(n);
	}
	fPosition += INT64(done);
	return int(done / size);
}

int RawDatastream::seek(INT64 offset, int whence)
{
	INT64 base = whence == SEEK_CUR ? fPosition : whence == SEEK_END ? fSize : 0;
	// As libraw's own buffer stream does: clamped to the data.
	fPosition = std::clamp<INT64>(base + offset, 0, std::max<INT64>(fSize, 0));
	return 0;
}

// A seek needs no flush, as the buffer's range is checked against fPosition here.
int RawDatastream::get_char()
{
	if (fPosition < fBufferStart || fPosition >= fBufferStart + INT64(fBufferFill)) {
		if (!_Fill())
			return -1;
	}
	return fBuffer[fPosition++ - fBufferStart];
}

// Like fgets: keeps the newline, always terminates, and returns null when nothing was read.
char* RawDatastream::gets(char* line, int size)
{
	if (size <= 0)
		return nullptr;
	int length = 0;
	while (length < size - 1) {
		int c = get_char();
		if (c < 0)
			break;
		line[length++] = char(c);
		if (c == '\n')
			break;
	}
	line[length] = '\0';
	return length > 0 ? line : nullptr;
}

// Also consumes the character that ends the word. Returns -1 when no word is left, else sscanf's
// result.
int RawDatastream::scanf_one(const char* format, void* value)
{
	// One number, as libraw asks for: white space, then a word.
	int c = get_char();
	while (c == ' ' || c == '\t' || c == '\n' || c == '\r')
		c = get_char();
	char word[32];
	size_t length = 0;
	while (c >= 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r' && length < sizeof(word) - 1) {
		word[length++] = char(c);
		c = get_char();
	}
	word[length] = '\0';
	if (length == 0)
		return -1;
	return sscanf(word, format, value);
}
