#pragma once
// The Z80 executor: one instruction at a time against a Machine.
//
//   Cpu cpu(machine);
//   cpu.ExecuteInstruction();          // or tolvar::ExecuteInstruction(machine)
//
// Cpu holds only references to the machine's registers and memory, so it is
// free to construct for every step. The routines below are public because
// they are the building blocks the executors share and the tests check one
// by one; callers outside core/ only need ExecuteInstruction (and
// core/multi_step.h for runs of several instructions).
//
// Every routine wraps addresses and pairs modulo 65536; nothing can fail.

#include <cstdint>

#include "core/flags.h"
#include "core/machine.h"
#include "core/z80_enums.h"

namespace tolvar {

class Cpu {
public:
    explicit Cpu(Machine& machine) noexcept : s_(machine.State), mem_(machine.Mem) {}

    // Executes the instruction at PC, prefixed or not, and advances R once.
    void ExecuteInstruction();

    // Executes at most `limit` instructions, stopping after one that set
    // StopRequested (a HALT, which counts). Returns how many ran.
    std::uint64_t Run(std::uint64_t limit);

    // The executors of the prefixed groups; each fetches the rest of its
    // instruction. Called by ExecuteInstruction after the prefix byte.
    void ExecuteCB();
    // DD selects IndexReg::IX, FD IndexReg::IY.
    void ExecuteIndex(IndexReg index);
    void ExecuteIndexCB(IndexReg index);
    void ExecuteED();

    // --- Memory and stack -------------------------------------------------
    std::uint8_t FetchByte() { return mem_[s_.PC++]; }
    std::uint16_t FetchWord() {
        const unsigned low = FetchByte();
        const unsigned high = FetchByte();
        return static_cast<std::uint16_t>(high << 8 | low);
    }
    std::uint8_t ReadByteAt(std::uint8_t high, std::uint8_t low) const { return mem_[Pair(high, low)]; }
    void WriteByteAt(std::uint8_t high, std::uint8_t low, std::uint8_t value) { mem_[Pair(high, low)] = value; }
    // Words take the address low byte first, the order an operand is fetched.
    std::uint16_t ReadWordAt(std::uint8_t low, std::uint8_t high) const { return ReadWord(Pair(high, low)); }
    void WriteWordAt(std::uint8_t low, std::uint8_t high, std::uint8_t valueHigh, std::uint8_t valueLow) {
        WriteWord(Pair(high, low), Pair(valueHigh, valueLow));
    }
    std::uint16_t ReadWord(std::uint16_t address) const {
        return static_cast<std::uint16_t>(mem_[address] | mem_[static_cast<std::uint16_t>(address + 1)] << 8);
    }
    void WriteWord(std::uint16_t address, std::uint16_t value) {
        mem_[address] = static_cast<std::uint8_t>(value);
        mem_[static_cast<std::uint16_t>(address + 1)] = static_cast<std::uint8_t>(value >> 8);
    }
    void PushWord(std::uint16_t value) {
        mem_[--s_.SP] = static_cast<std::uint8_t>(value >> 8);
        mem_[--s_.SP] = static_cast<std::uint8_t>(value);
    }
    std::uint16_t PopWord() {
        const std::uint16_t value = ReadWord(s_.SP);
        s_.SP = static_cast<std::uint16_t>(s_.SP + 2);
        return value;
    }
    static void IncrementPair(std::uint8_t& high, std::uint8_t& low) { SplitPair(Pair(high, low) + 1u, high, low); }
    static void DecrementPair(std::uint8_t& high, std::uint8_t& low) { SplitPair(Pair(high, low) - 1u, high, low); }
    static void SwapValues(std::uint8_t& a, std::uint8_t& b) {
        const std::uint8_t t = a;
        a = b;
        b = t;
    }
    std::uint8_t PackFlags() const { return tolvar::PackFlags(s_); }
    void UnpackFlags(std::uint8_t f) { tolvar::UnpackFlags(s_, f); }

    // --- ALU (core/alu.h) -------------------------------------------------
    std::uint8_t Inc8(std::uint8_t& x);
    std::uint8_t Dec8(std::uint8_t& x);
    void AddA(std::uint8_t v);
    void AdcA(std::uint8_t v);
    void SubA(std::uint8_t v);
    void SbcA(std::uint8_t v);
    void AndA(std::uint8_t v);
    void XorA(std::uint8_t v);
    void OrA(std::uint8_t v);
    void CpA(std::uint8_t v);
    void Add16(std::uint8_t& destHigh, std::uint8_t& destLow, std::uint8_t srcHigh, std::uint8_t srcLow);
    void Adc16(std::uint8_t& destHigh, std::uint8_t& destLow, std::uint8_t srcHigh, std::uint8_t srcLow);
    void SbcHL(std::uint8_t srcHigh, std::uint8_t srcLow);
    void DecimalAdjust();

    // The rotates and shifts of the CB group, on a register or on a copy of
    // a memory byte that the caller stores back.
    void RotateLeftCircular(std::uint8_t& x);
    void RotateRightCircular(std::uint8_t& x);
    void RotateLeftThroughCarry(std::uint8_t& x);
    void RotateRightThroughCarry(std::uint8_t& x);
    void ShiftLeftArithmetic(std::uint8_t& x);
    void ShiftRightArithmetic(std::uint8_t& x);
    void ShiftRightLogical(std::uint8_t& x);

    static constexpr std::uint16_t Pair(unsigned high, unsigned low) {
        return static_cast<std::uint16_t>((high & 0xFF) << 8 | (low & 0xFF));
    }
    static void SplitPair(unsigned value, std::uint8_t& high, std::uint8_t& low) {
        high = static_cast<std::uint8_t>(value >> 8);
        low = static_cast<std::uint8_t>(value);
    }

private:
    // The body of ExecuteInstruction, inlined into it and into Run's loop.
    void Step();

    // Register operand r: 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 6 (HL), 7 A.
    void SetReg8(unsigned r, std::uint8_t value);
    template <unsigned kR>
    std::uint8_t Reg8() const;
    template <unsigned kR>
    void SetReg8(std::uint8_t value);
    // The eight accumulator operations in opcode order (bits 5-3):
    // ADD ADC SUB SBC AND XOR OR CP.
    template <unsigned kY>
    void AluOp(std::uint8_t v);
    // One specialised body per opcode, for the groups decoded by field.
    template <unsigned kOp>
    void RegisterGroup();
    template <unsigned kOp>
    void CbOp();
    template <unsigned kOp>
    void IndexCbOp(std::uint16_t address);
    // The rotate or shift y of the CB group (bits 5-3); y = 6 does nothing.
    void RotateShift(unsigned y, std::uint8_t& x);
    // Condition cc: 0 NZ, 1 Z, 2 NC, 3 C, 4 PO, 5 PE, 6 P, 7 M.
    bool Condition(unsigned cc) const;
    void SetSZ(std::uint8_t r) {
        s_.FlagS = (r & 0x80) != 0;
        s_.FlagZ = r == 0;
    }
    void SetSZP(std::uint8_t r) {
        const std::uint8_t f = kSzpFlags[r];
        s_.FlagS = (f & kFlagS) != 0;
        s_.FlagZ = (f & kFlagZ) != 0;
        s_.FlagPV = (f & kFlagPV) != 0;
    }
    std::uint16_t HL() const { return Pair(s_.H, s_.L); }

    MachineState& s_;
    Memory& mem_;
};

// Executes one instruction of `machine`.
void ExecuteInstruction(Machine& machine);

}  // namespace tolvar

#include "core/alu.h"
