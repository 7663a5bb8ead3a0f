// Preloaded into a program under test: every write and flush of a file in
// the folder named by LUMO_FAULT_FOLDER fails with ENOSPC, as on a full
// disk, for tests that cannot mount a small file system of their own.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int in_fault_folder(int fd)
{
	const char* folder = getenv("LUMO_FAULT_FOLDER");
	if (folder == NULL || folder[0] == '\0')
		return 0;
	char link[64];
	char target[4096];
	snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
	ssize_t length = readlink(link, target, sizeof(target) - 1);
	if (length < 0)
		return 0;
	target[length] = '\0';
	size_t prefix = strlen(folder);
	return strncmp(target, folder, prefix) == 0 && target[prefix] == '/';
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* buffer, size_t size)
{
	if (in_fault_folder(fd)) {
		errno = ENOSPC;
		return -1;
	}
	return NEXT(write)(fd, buffer, size);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset)
{
	if (in_fault_folder(fd)) {
		errno = ENOSPC;
		return -1;
	}
	return NEXT(pwrite)(fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset)
{
	if (in_fault_folder(fd)) {
		errno = ENOSPC;
		return -1;
	}
	return NEXT(pwrite64)(fd, buffer, size, offset);
}

int fsync(int fd)
{
	if (in_fault_folder(fd)) {
		errno = ENOSPC;
		return -1;
	}
	return NEXT(fsync)(fd);
}

int fdatasync(int fd)
{
	if (in_fault_folder(fd)) {
		errno = ENOSPC;
		return -1;
	}
	return NEXT(fdatasync)(fd);
}
