/*
 * Implements byte streams in layers. The exact reads and writes loop over a stream's Read and
 * Write; a positioned stream makes those from ReadAt or WriteAt at its current position, then
 * seeks past the bytes moved. Two memory streams supply the positioned calls, one over a heap
 * block that grows, one over a caller's buffer of fixed size. Errors come back as negative values
 * in the same result that carries counts and offsets, so callers test the sign first.
 */
#include <DataIO.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Whether position + size stays within off_t.
bool fits(off_t position, size_t size)
{
	// Subtracts from the maximum instead of adding, since a signed sum could overflow. The sign
	// test has to come first to keep the subtraction in range.
	return position >= 0
		&& size <= static_cast<uint64>(std::numeric_limits<off_t>::max() - position);
}

// Where a seek of a memory stream lands, or B_BAD_VALUE for an unknown mode,
// a target before the start or one past what off_t holds.
off_t seek_target(off_t current, off_t length, off_t position, uint32 seekMode)
{
	off_t base;
	switch (seekMode) {
		case SEEK_SET:
			base = 0;
			break;
		case SEEK_CUR:
			base = current;
			break;
		case SEEK_END:
			base = length;
			break;
		default:
			return B_BAD_VALUE;
	}
	// The overflow test precedes the sum. From base 100, a position of -101 gives -1 and is
	// refused, while a target past the length is accepted.
	if ((position > 0 && base > std::numeric_limits<off_t>::max() - position)
		|| base + position < 0)
		return B_BAD_VALUE;
	return base + position;
}

// Copies what a memory stream of `length` bytes holds from `position` on.
ssize_t read_from(const char* data, size_t length, off_t position, void* buffer, size_t size)
{
	if (position < 0 || (buffer == nullptr && size > 0))
		return B_BAD_VALUE;
	// At or past the end is no error but 0 bytes. This also keeps the subtraction below from
	// wrapping: with length 10, position 7 and size 8, 3 bytes are copied.
	if (static_cast<uint64>(position) >= length)
		return 0;
	size_t n = std::min(size, length - static_cast<size_t>(position));
	memcpy(buffer, data + position, n);
	return static_cast<ssize_t>(n);
}

}  // namespace

BDataIO::~BDataIO() = default;

ssize_t BDataIO::Read(void*, size_t)
{
	return B_UNSUPPORTED;
}

ssize_t BDataIO::Write(const void*, size_t)
{
	return B_UNSUPPORTED;
}

status_t BDataIO::Flush()
{
	return B_OK;
}

// Repeats Read until size bytes have arrived, as one call may return fewer. On failure, bytesRead
// still tells how many bytes were stored, and those stay consumed.
status_t BDataIO::ReadExactly(void* buffer, size_t size, size_t* bytesRead)
{
	size_t done = 0;
	status_t status = B_OK;
	while (done < size) {
		ssize_t n = Read(static_cast<char*>(buffer) + done, size - done);
		if (n < 0) {
			status = static_cast<status_t>(n);
			break;
		}
		// Without this a stream at its end would keep the loop running forever.
		if (n == 0) {
			status = B_PARTIAL_READ;
			break;
		}
		done += n;
	}
	if (bytesRead != nullptr)
		*bytesRead = done;
	return status;
}

status_t BDataIO::WriteExactly(const void* buffer, size_t size, size_t* bytesWritten)
{
	size_t done = 0;
	status_t status = B_OK;
	while (done < size) {
		ssize_t n = Write(static_cast<const char*>(buffer) + done, size - done);
		if (n < 0) {
			status = static_cast<status_t>(n);
			break;
		}
		if (n == 0) {
			status = B_PARTIAL_WRITE;
			break;
		}
		done += n;
	}
	if (bytesWritten != nullptr)
		*bytesWritten = done;
	return status;
}

// #pragma mark - BPositionIO

BPositionIO::~BPositionIO() = default;

// Advances by the bytes actually read, not by those asked for; an error or 0 leaves the position
// alone.
ssize_t BPositionIO::Read(void* buffer, size_t size)
{
	off_t position = Position();
	ssize_t n = ReadAt(position, buffer, size);
	if (n > 0)
		Seek(position + n, SEEK_SET);
	return n;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
	off_t position = Position();
	ssize_t n = WriteAt(position, buffer, size);
	if (n > 0)
		Seek(position + n, SEEK_SET);
	return n;
}

status_t BPositionIO::SetSize(off_t)
{
	return B_ERROR;
}

status_t BPositionIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	// Seeking is not const, but we put the position back.
	BPositionIO* self = const_cast<BPositionIO*>(this);
	off_t position = Position();
	off_t end = self->Seek(0, SEEK_END);
	// Goes back before the result is checked, so a failed seek to the end also passes through the
	// restore.
	self->Seek(position, SEEK_SET);
	if (end < 0)
		return static_cast<status_t>(end);
	*size = end;
	return B_OK;
}

// #pragma mark - BMallocIO

BMallocIO::BMallocIO()
{
}

BMallocIO::~BMallocIO()
{
	free(fData);
}

// Only ever grows the block, in whole multiples of fBlockSize. Growth may move it, so a pointer
// taken from Buffer() earlier may no longer hold.
status_t BMallocIO::_Reserve(size_t size)
{
	if (size <= fCapacity)
		return B_OK;
	// Rounds up: with blocks of 256, a size of 300 gives 2 blocks, 512 bytes.
	size_t blocks = (size + fBlockSize - 1) / fBlockSize;
	if (blocks > std::numeric_limits<size_t>::max() / fBlockSize)
		return B_NO_MEMORY;
	size_t capacity = blocks * fBlockSize;
	// The result is kept apart from fData because a failed realloc leaves the old block allocated.
	char* data = static_cast<char*>(realloc(fData, capacity));
	if (data == nullptr)
		return B_NO_MEMORY;
	// Gaps left by writes or SetSize past the end read as zeros.
	memset(data + fCapacity, 0, capacity - fCapacity);
	fData = data;
	fCapacity = capacity;
	return B_OK;
}

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
	return read_from(fData, fLength, position, buffer, size);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (!fits(position, size) || (buffer == nullptr && size > 0)
		|| size > static_cast<size_t>(std::numeric_limits<ssize_t>::max()))
		return B_BAD_VALUE;
	// Returns before reserving, so an empty write past the end does not lengthen the stream.
	if (size == 0)
		return 0;
	size_t end = static_cast<size_t>(position) + size;
	status_t status = _Reserve(end);
	if (status != B_OK)
		return status;
	// Bytes beyond fLength may be left from before SetSize shortened the stream. After a cut from
	// 100 to 10, a write at 20 clears 10 to 19 here.
	if (static_cast<size_t>(position) > fLength)
		memset(fData + fLength, 0, position - fLength);
	memcpy(fData + position, buffer, size);
	fLength = std::max(fLength, end);
	return static_cast<ssize_t>(size);
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode)
{
	off_t target = seek_target(fPosition, static_cast<off_t>(fLength), position, seekMode);
	if (target < 0)
		return target;
	fPosition = target;
	return fPosition;
}

off_t BMallocIO::Position() const
{
	return fPosition;
}

// Shrinking keeps the capacity, and the position is not moved, even when it now lies past the end.
status_t BMallocIO::SetSize(off_t size)
{
	if (size < 0 || static_cast<uint64>(size) > std::numeric_limits<size_t>::max() / 2)
		return B_BAD_VALUE;
	status_t status = _Reserve(static_cast<size_t>(size));
	if (status != B_OK)
		return status;
	if (static_cast<size_t>(size) > fLength)
		memset(fData + fLength, 0, size - fLength);
	fLength = static_cast<size_t>(size);
	return B_OK;
}

void BMallocIO::SetBlockSize(size_t blockSize)
{
	// _Reserve divides by the block size, so 0 becomes 1.
	fBlockSize = blockSize > 0 ? blockSize : 1;
}

const void* BMallocIO::Buffer() const
{
	return fData;
}

size_t BMallocIO::BufferLength() const
{
	return fLength;
}

// #pragma mark - BMemoryIO

BMemoryIO::BMemoryIO(void* data, size_t length)
	: fData(static_cast<char*>(data)),
	  fBufferSize(length),
	  fLength(length),
	  fReadOnly(false)
{
}

// The const is cast away only to share the field; fReadOnly makes WriteAt and SetSize refuse.
BMemoryIO::BMemoryIO(const void* data, size_t length)
	: fData(const_cast<char*>(static_cast<const char*>(data))),
	  fBufferSize(length),
	  fLength(length),
	  fReadOnly(true)
{
}

// The buffer remains the caller's and must outlive the stream.
BMemoryIO::~BMemoryIO() = default;

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
	return read_from(fData, fLength, position, buffer, size);
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (position < 0 || (buffer == nullptr && size > 0))
		return B_BAD_VALUE;
	if (size == 0)
		return 0;
	if (static_cast<uint64>(position) >= fBufferSize)
		return B_DEVICE_FULL;
	// Writes what fits: in a buffer of 10, 5 bytes at position 8 store 2. WriteExactly then tries
	// again at 10 and gets B_DEVICE_FULL.
	size_t n = std::min(size, fBufferSize - static_cast<size_t>(position));
	memcpy(fData + position, buffer, n);
	fLength = std::max(fLength, static_cast<size_t>(position) + n);
	return static_cast<ssize_t>(n);
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode)
{
	// SEEK_END counts from fLength, which can be less than the buffer's size.
	off_t target = seek_target(fPosition, static_cast<off_t>(fLength), position, seekMode);
	if (target < 0)
		return target;
	fPosition = target;
	return fPosition;
}

off_t BMemoryIO::Position() const
{
	return fPosition;
}

status_t BMemoryIO::SetSize(off_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (size < 0 || static_cast<uint64>(size) > fBufferSize)
		return B_BAD_VALUE;
	fLength = static_cast<size_t>(size);
	return B_OK;
}
