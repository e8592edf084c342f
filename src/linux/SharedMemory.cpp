/*
 * Creates, maps and releases memory that is shared through a file descriptor. Writes through one
 * mapping show in the others because each is MAP_SHARED. Unmapping and closing are separate steps,
 * and a mapping stays valid after its descriptor is closed.
 */
#include "linux/SharedMemory.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int SharedMemory_Create(uint64_t size, uint32_t* error)
{
    // No close-on-exec: the child runner must inherit the descriptor.
    int fd = memfd_create("SharedRunnerBlock", 0);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0) {
        *error = uint32_t(errno);
        // The error is stored before this point because close may change errno.
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

void* SharedMemory_Map(int handle, uint64_t size, uint32_t* error)
{
    struct stat info;
    if (fstat(handle, &info) != 0) {
        *error = uint32_t(errno);
        return nullptr;
    }
    // The sign is tested first: cast to unsigned, a negative size would become huge and pass the
    // comparison.
    if (info.st_size < 0 || uint64_t(info.st_size) < size) {
        *error = EINVAL;
        return nullptr;
    }
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
    if (memory == MAP_FAILED) {
        *error = uint32_t(errno);
        return nullptr;
    }
    return memory;
}

void SharedMemory_Unmap(void* memory, uint64_t size) { munmap(memory, size); }

void SharedMemory_Close(int handle) { close(handle); }
