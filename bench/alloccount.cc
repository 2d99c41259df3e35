// Counts a process's heap allocations, for limit_bench: preloaded
// (LD_PRELOAD), it stands in front of the C library's allocator and keeps
// the running count in the file ALLOCCOUNT_FILE names (8 bytes, mapped
// shared), where the benchmark reads it while the process runs.
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

uint64_t counted = 0;
volatile uint64_t* shared = nullptr;
bool mapped = false;  // tried once; nothing here may allocate

void count() {
  ++counted;
  if (!mapped) {
    mapped = true;
    const char* path = getenv("ALLOCCOUNT_FILE");
    int fd = path != nullptr ? open(path, O_RDWR | O_CLOEXEC) : -1;
    if (fd >= 0) {
      void* p = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      close(fd);
      if (p != MAP_FAILED)
        shared = static_cast<volatile uint64_t*>(p);
    }
  }
  if (shared != nullptr)
    __atomic_store_n(shared, counted, __ATOMIC_RELAXED);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
  count();
  return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t n, size_t size) {
  count();
  return __libc_calloc(n, size);
}

__attribute__((visibility("default"))) void* realloc(void* p, size_t size) {
  count();
  return __libc_realloc(p, size);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
  count();
  return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
  count();
  return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment,
                                                          size_t size) {
  count();
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr)
    return 12;  // ENOMEM
  *out = p;
  return 0;
}

__attribute__((visibility("default"))) void free(void* p) { __libc_free(p); }

}  // extern "C"
