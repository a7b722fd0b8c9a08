#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "cli/cli.h"
#include "cli/fd_output.h"

// A run of tolvar-cli is short and touches a few hundred KiB of fresh memory
// (the 64 KiB machine, the annotation table, file and text buffers, the
// option parser). Taken as 4 KiB pages that is a page fault each, which on
// a virtual machine costs more than the disassembly itself. So the first
// allocations come from one arena that the kernel may back with 2 MiB pages:
// a bump allocator that never reuses what is freed in it, and hands over to
// malloc once it is full. Sanitizer builds keep the normal allocator.
// bench/cli/compare.py against a build without it: the same host
// instructions, but whole-process wall-clock 13-15% lower for `asm` of a
// 200,000-line source and 16-20% lower for `disasm` of 64 KiB (medians of
// paired runs).
#if defined(__linux__) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__)
namespace {

constexpr std::size_t kLargePage = 2u << 20;
constexpr std::size_t kArenaBytes = 4 * kLargePage;

// The first allocation sets the arena up; that happens in static
// initialisation, before any thread could exist. Taking a block is atomic.
struct Arena {
    std::atomic<char*> next{nullptr};
    char* end = nullptr;
    bool tried = false;
} arena;

void* ArenaAllocate(std::size_t size) {
    if (!arena.tried) {
        arena.tried = true;
        void* map = ::mmap(nullptr, kArenaBytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                           -1, 0);
        if (map != MAP_FAILED) {
            const auto at = reinterpret_cast<std::uintptr_t>(map);
            char* begin = reinterpret_cast<char*>((at + kLargePage - 1) & ~(kLargePage - 1));
            ::madvise(begin, kArenaBytes, MADV_HUGEPAGE);
            arena.next.store(begin);
            arena.end = begin + kArenaBytes;
        }
    }
    if (size > kArenaBytes) return nullptr;  // also keeps the rounding from overflowing
    size = size == 0 ? 16 : (size + 15) & ~std::size_t{15};
    char* p = arena.next.load(std::memory_order_relaxed);
    do {
        if (p == nullptr || size > static_cast<std::size_t>(arena.end - p)) return nullptr;
    } while (!arena.next.compare_exchange_weak(p, p + size, std::memory_order_relaxed));
    return p;
}

bool InArena(void* p) {
    return arena.end != nullptr && static_cast<char*>(p) < arena.end && static_cast<char*>(p) >= arena.end - kArenaBytes;
}

void* Allocate(std::size_t size) {
    if (void* p = ArenaAllocate(size)) return p;
    return std::malloc(size != 0 ? size : 1);
}

void Release(void* p) {
    if (p != nullptr && !InArena(p)) std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
#endif

#if defined(TOLVAR_UNWIND_BY_HEADER)
// The static link's start-up code registers the program's unwind tables,
// and the unwinder looks in registered tables before the program headers:
// the first exception would sort every entry of them (about 18 million host
// instructions for a usage error). The linker wraps the two calls here
// (cli/CMakeLists.txt) and adds the sorted search table that the unwinder
// then finds through the program headers, as for a dynamic program.
extern "C" void __wrap___register_frame_info(const void*, void*) {}
extern "C" void* __wrap___deregister_frame_info(const void*) { return nullptr; }
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Not std::cout and std::cerr: their buffers try a write that takes
    // nothing again for ever (cli/fd_output.h).
    tolvar::cli::FdOutputBuffer outBuffer(1), errBuffer(2, 0);
    std::ostream out(&outBuffer), err(&errBuffer);
    err.tie(&out);  // as std::cerr is tied to std::cout: what came before a message is out first
    const int status = tolvar::cli::RunCli(args, out, err);
    out.flush();
    return status;
}
