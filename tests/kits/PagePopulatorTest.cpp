// Faulting in a shared buffer's pages while its owner fills it: every page
// ends up in place, and what the owner wrote stays as it wrote it.

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <PagePopulator.h>

namespace {

struct SharedMapping {
	explicit SharedMapping(size_t size) : size(size)
	{
		fd = memfd_create("lumo-populator-test", MFD_CLOEXEC);
		if (fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0) {
			void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
			data = mapped == MAP_FAILED ? nullptr : static_cast<uint8*>(mapped);
		}
	}
	~SharedMapping()
	{
		if (data != nullptr)
			munmap(data, size);
		if (fd >= 0)
			close(fd);
	}
	size_t ResidentPages() const
	{
		size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
		std::vector<unsigned char> resident((size + page - 1) / page);
		if (mincore(data, size, resident.data()) != 0)
			return 0;
		size_t count = 0;
		for (unsigned char r : resident)
			count += r & 1;
		return count;
	}

	size_t size;
	int fd = -1;
	uint8* data = nullptr;
};

bool kernel_populates()
{
	SharedMapping probe(4096);
	return probe.data != nullptr && madvise(probe.data, 4096, 23 /* MADV_POPULATE_WRITE */) == 0;
}

} // namespace

TEST(PagePopulator, FaultsInEveryPageAndKeepsWhatTheOwnerWrites)
{
	if (!kernel_populates())
		GTEST_SKIP() << "the kernel cannot populate pages ahead (before Linux 5.14)";
	// An odd size: the last piece is short and ends inside a page.
	const size_t size = PagePopulator::kWorthwhile * 3 + 12345;
	SharedMapping mapping(size);
	ASSERT_NE(mapping.data, nullptr);
	{
		PagePopulator populator(mapping.data, size, 2);
		// The owner fills from the start meanwhile, as a decoder does.
		for (size_t i = 0; i < size; i++)
			mapping.data[i] = static_cast<uint8>(i * 7 + (i >> 12));
		populator.Wait();
	}
	size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
	EXPECT_EQ(mapping.ResidentPages(), (size + page - 1) / page);
	for (size_t i = 0; i < size; i++) {
		ASSERT_EQ(mapping.data[i], static_cast<uint8>(i * 7 + (i >> 12))) << "at " << i;
	}

	// Left alone, the helpers fault in the whole buffer, and it reads as
	// zeros: they prepare pages, they never write them.
	SharedMapping untouched(size);
	ASSERT_NE(untouched.data, nullptr);
	{
		PagePopulator populator(untouched.data, size, 2);
		populator.Wait();
	}
	EXPECT_EQ(untouched.ResidentPages(), (size + page - 1) / page);
	std::vector<uint8> zeros(size, 0);
	EXPECT_EQ(memcmp(untouched.data, zeros.data(), size), 0);
}

TEST(PagePopulator, StopsWhenTheBufferGoes)
{
	// Made and dropped at once, as a decode that fails on its first rows
	// drops its buffer: the helpers are gone before the mapping is.
	for (int round = 0; round < 20; round++) {
		SharedMapping mapping(PagePopulator::kWorthwhile * 4);
		ASSERT_NE(mapping.data, nullptr);
		PagePopulator populator(mapping.data, mapping.size, 2);
	}
	// A small buffer is not worth a helper.
	SharedMapping small(PagePopulator::kWorthwhile / 2);
	{
		PagePopulator populator(small.data, small.size, 2);
		populator.Wait();
	}
	EXPECT_EQ(small.ResidentPages(), 0u);
}
