/*
 * Counts descriptors, children and shared pixel mappings by reading /proc, first in the
 * constructor and again in ExpectNothingLeft, and expects equal numbers. Both points let the
 * decoder pool settle and empty the pixel pool before counting, since either could otherwise hold
 * resources that look like leaks.
 */
#include "DecoderLeakProbe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "DecoderPool.h"
#include "PixelBuffer.h"

DecoderLeakProbe::DecoderLeakProbe()
{
	DecoderPool::Default().EndLaunch();
	DecoderPool::Default().Settle();
	PixelBuffer::EmptyPool();
	int32 heldDescriptors, heldMappings;
	DecoderPool::Default().CountHeld(&heldDescriptors, &heldMappings);
	// Subtracting the pool's share lets it change between the counts: 12 open with 4 held and 15
	// open with 7 held both give 8.
	fDescriptors = CountDescriptors() - heldDescriptors;
	fChildren = CountChildren();
	fMapped = MappedPixels() - heldMappings;
}

void DecoderLeakProbe::ExpectNothingLeft()
{
	DecoderPool::Default().Settle();
	PixelBuffer::EmptyPool(); // the memory kept for the next decoders
	int32 heldDescriptors, heldMappings;
	DecoderPool::Default().CountHeld(&heldDescriptors, &heldMappings);
	EXPECT_EQ(CountDescriptors() - heldDescriptors, fDescriptors);
	EXPECT_EQ(CountChildren(), fChildren);
	EXPECT_EQ(MappedPixels() - heldMappings, fMapped);
}

int32 DecoderLeakProbe::CountDescriptors()
{
	int32 count = 0;
	std::error_code ignored;
	for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ignored);
		it != std::filesystem::directory_iterator(); ++it) {
		count++;
	}
	return count - 1; // the iterator's own
}

int32 DecoderLeakProbe::CountChildren()
{
	int32 count = 0;
	pid_t self = getpid();
	std::error_code ignored;
	for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
		std::string name = entry.path().filename().string();
		if (name.find_first_not_of("0123456789") != std::string::npos)
			continue;
		std::ifstream stat(entry.path() / "stat");
		std::string line;
		std::getline(stat, line);
		// pid (comm) state ppid ...: comm may hold spaces, the last ')' ends it.
		size_t close = line.rfind(')');
		// A process that ended since the listing leaves an empty line and is passed over here.
		if (close == std::string::npos)
			continue;
		char state;
		int parent;
		// A zombie still has its stat entry, with its parent, until it is waited for, so it
		// counts.
		if (sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == self)
			count++;
	}
	return count;
}

int32 DecoderLeakProbe::MappedPixels()
{
	std::ifstream maps("/proc/self/maps");
	int32 count = 0;
	for (std::string line; std::getline(maps, line);) {
		if (line.find("memfd:lumo-pixels") != std::string::npos)
			count++;
	}
	return count;
}

bool DecoderLeakProbe::InDecoderMemory(const void* address)
{
	uintptr_t where = reinterpret_cast<uintptr_t>(address);
	std::ifstream maps("/proc/self/maps");
	for (std::string line; std::getline(maps, line);) {
		unsigned long from, to;
		// The upper end is exclusive: for 1000-2000, address 0x1fff is inside and 0x2000 is not.
		if (line.find("memfd:lumo-pixels") != std::string::npos
			&& sscanf(line.c_str(), "%lx-%lx", &from, &to) == 2 && where >= from && where < to) {
			return true;
		}
	}
	return false;
}
