// Faults injected into a real program by loading this library with
// LD_PRELOAD, driven by environment variables. The program knows nothing of
// it; its calls to the C library's allocator and stream readers reach the
// stand-ins below first.
//
// Storage running out:
//   QUENDREL_FAIL_ALLOCATION=N        the Nth allocation fails, the rest succeed
//   QUENDREL_FAIL_ALLOCATIONS_FROM=N  the Nth and every later one fail
//   QUENDREL_ALLOCATION_REPORT=path   "failed <N>" added when allocation N is
//                                      failed, "allocations <count>" at exit
// Allocations are counted from the first instruction of main. What the C and
// C++ runtimes take before main (the dynamic loader, static constructors,
// the standard streams' set-up) happens before the program can do anything
// about it, and a failure there is the runtime's to report, so the count
// starts where the program's own code does: __libc_start_main is stood in
// for so that it calls a main of ours, which arms the count and calls the
// real one.
//
// A read that fails part-way:
//   QUENDREL_BREAK_READS=name  a stream opened with fopen under exactly this
//                              name delivers what its first read brings in
//                              (at most one buffer, 4096 bytes), then every
//                              read of it fails with the kernel's EIO
// The stream's descriptor is swapped for one of /proc/self/mem at address 0,
// which the kernel refuses to read with EIO, so the error the program sees
// comes from a real read, as from a failing disk.
//
// Not for the sanitizer builds: they bring allocators of their own.
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* ptr, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

using MainFn = int (*)(int, char**, char**);
using StartMainFn = int (*)(MainFn, int, char**, void (*)(), void (*)(), void (*)(), void*);
using FopenFn = std::FILE* (*)(const char*, const char*);
using FreadFn = std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*);
using GetcFn = int (*)(std::FILE*);

// Single-threaded programs only: plain variables.
bool armed = false;
long counted = 0;
long fail_at = 0;       // 0: none
bool fail_on = false;   // every allocation from fail_at on fails
long failed_first = 0;  // the first allocation failed, 0: none
const char* report = nullptr;

MainFn real_main = nullptr;
FopenFn real_fopen = nullptr;
FreadFn real_fread = nullptr;
GetcFn real_getc = nullptr;
const char* break_name = nullptr;
std::FILE* break_stream = nullptr;  // the stream to break, until it is broken

long Number(const char* text) {
  return text == nullptr ? 0 : std::strtol(text, nullptr, 10);
}

// Adds "<word> <number>" to the report, with plain system calls: no storage is needed,
// and none may be had.
void Report(const char* word, long number) {
  if (report == nullptr) {
    return;
  }
  const int fd = open(report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    return;
  }
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%s %ld\n", word, number);
  if (n > 0 && write(fd, line, static_cast<std::size_t>(n)) < 0) {
    // Nothing to be done: the test sees no report.
  }
  close(fd);
}

bool FailThisOne() {
  if (!armed) {
    return false;
  }
  ++counted;
  if (fail_at == 0 || counted < fail_at || (counted > fail_at && !fail_on)) {
    return false;
  }
  if (failed_first == 0) {
    failed_first = counted;
    // At once: a process that dies of the failure runs no destructor.
    Report("failed", counted);
  }
  return true;
}

int CountingMain(int argc, char** argv, char** envp) {
  fail_at = Number(std::getenv("QUENDREL_FAIL_ALLOCATION"));
  if (const long from = Number(std::getenv("QUENDREL_FAIL_ALLOCATIONS_FROM")); from > 0) {
    fail_at = from;
    fail_on = true;
  }
  report = std::getenv("QUENDREL_ALLOCATION_REPORT");
  break_name = std::getenv("QUENDREL_BREAK_READS");
  armed = true;
  return real_main(argc, argv, envp);
}

// Resolved before main, so that the look-ups' own allocations are not
// counted.
__attribute__((constructor)) void Resolve() {
  real_fopen = reinterpret_cast<FopenFn>(dlsym(RTLD_NEXT, "fopen"));
  real_fread = reinterpret_cast<FreadFn>(dlsym(RTLD_NEXT, "fread"));
  real_getc = reinterpret_cast<GetcFn>(dlsym(RTLD_NEXT, "getc"));
}

__attribute__((destructor)) void Finish() {
  armed = false;
  Report("allocations", counted);
}

// After the first read of the stream to break, its descriptor reads from a
// place that fails.
void BreakNow(std::FILE* stream) {
  if (stream == nullptr || stream != break_stream) {
    return;
  }
  break_stream = nullptr;
  const int failing = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (failing >= 0) {
    dup2(failing, fileno(stream));
    close(failing);
  }
}

}  // namespace

extern "C" {

int __libc_start_main(MainFn main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtld_fini)(), void* stack_end) {
  real_main = main;
  auto real = reinterpret_cast<StartMainFn>(dlsym(RTLD_NEXT, "__libc_start_main"));
  return real(CountingMain, argc, argv, init, fini, rtld_fini, stack_end);
}

void* malloc(std::size_t size) {
  if (FailThisOne()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (FailThisOne()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* ptr, std::size_t size) {
  if (FailThisOne()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(ptr, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  if (FailThisOne()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (FailThisOne()) {
    return ENOMEM;
  }
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) {
    return ENOMEM;
  }
  *out = p;
  return 0;
}

std::FILE* fopen(const char* name, const char* mode) {
  std::FILE* stream = real_fopen(name, mode);
  if (stream != nullptr && break_name != nullptr && std::strcmp(name, break_name) == 0) {
    break_stream = stream;
  }
  return stream;
}

std::size_t fread(void* data, std::size_t size, std::size_t count, std::FILE* stream) {
  if (stream == nullptr || stream != break_stream || size != 1 || count <= 4096) {
    const std::size_t got = real_fread(data, size, count, stream);
    BreakNow(stream);
    return got;
  }
  // A large request is read in two parts with the break between them.
  const std::size_t first = real_fread(data, 1, 4096, stream);
  BreakNow(stream);
  if (first < 4096) {
    return first;
  }
  return first + real_fread(static_cast<char*>(data) + first, 1, count - first, stream);
}

int getc(std::FILE* stream) {
  const int c = real_getc(stream);
  BreakNow(stream);
  return c;
}

}  // extern "C"
