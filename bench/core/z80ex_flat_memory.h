#pragma once
// libz80ex on a flat 64 KiB of memory, as the benchmarks run it: reads and
// writes go straight to the bytes, every port reads FF and ignores writes,
// and an interrupt reads the vector FF.

#include <z80ex.h>

#include <cstdint>

namespace tolvar::bench {

namespace z80ex_flat_memory {
inline Z80EX_BYTE ReadMem(Z80EX_CONTEXT*, Z80EX_WORD address, int, void* user) {
    return static_cast<const std::uint8_t*>(user)[address];
}
inline void WriteMem(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* user) {
    static_cast<std::uint8_t*>(user)[address] = value;
}
inline Z80EX_BYTE ReadPort(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
inline void WritePort(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
inline Z80EX_BYTE ReadIntVector(Z80EX_CONTEXT*, void*) { return 0xFF; }
}  // namespace z80ex_flat_memory

// A new libz80ex processor on the 65536 bytes at `memory`; z80ex_destroy it.
inline Z80EX_CONTEXT* CreateZ80exOnFlatMemory(std::uint8_t* memory) {
    using namespace z80ex_flat_memory;
    return z80ex_create(ReadMem, memory, WriteMem, memory, ReadPort, nullptr, WritePort, nullptr, ReadIntVector,
                        nullptr);
}

}  // namespace tolvar::bench
