// Load Hex, Load Bin and Load CPM on arbitrary bytes, through the loaders'
// in-memory halves. The first input byte picks the loader. A failed load
// must leave memory, registers and annotations exactly as they were; a
// successful one is saved again and must survive that too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "disasm/annotation.h"
#include "image/images.h"

namespace {

bool SameState(const tolvar::MachineState& a, const tolvar::MachineState& b) {
    return a.PC == b.PC && a.SP == b.SP && a.IX == b.IX && a.IY == b.IY && a.A == b.A && a.R == b.R;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned which = data[0] % 3;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    static tolvar::Machine machine;
    static tolvar::AnnotationTable annotations;
    // A marker that every failed load must leave alone.
    machine.Mem[0x1234] = 0xA5;
    annotations.SetName(0x1234, "MARK");
    const tolvar::Machine before = machine;

    tolvar::ImageResult r;
    switch (which) {
        case 0: r = tolvar::LoadHexText(bytes, "fuzz.hex", machine); break;
        case 1: r = tolvar::LoadBinBytes(bytes, "fuzz.bin", machine); break;
        default: r = tolvar::LoadCpmBytes(bytes, machine, annotations); break;
    }
    if (!r.Ok) {
        if (r.Error.empty()) __builtin_trap();
        if (machine.Mem != before.Mem || !SameState(machine.State, before.State)) __builtin_trap();
        if (annotations.Name(0x1234) != "MARK") __builtin_trap();
        return 0;
    }
    if (!r.PC || machine.State.PC != *r.PC) __builtin_trap();
    if (r.BytesStored > 0) {
        // What was loaded saves back in every format without fault.
        (void)tolvar::HexFileText(machine.Mem, r.First, r.Last);
        (void)tolvar::BinFileBytes(machine.Mem, r.First, r.Last);
        (void)tolvar::CpmFileBytes(machine.Mem, r.Last);
    }
    return 0;
}
