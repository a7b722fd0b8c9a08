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

#include "core/alu.h"
#include "core/flags.h"
#include "core/machine.h"
#include "core/z80_enums.h"

namespace tolvar {

class Cpu {
public:
    explicit Cpu(Machine& machine) noexcept : machine_(machine), s_(machine.State), mem_(machine.Mem) {}

    // Executes the instruction at PC, prefixed or not, and advances R once.
    void ExecuteInstruction();

    // Executes at most `limit` instructions, stopping after one that set
    // StopRequested (a HALT, which counts). Returns how many ran. Both run
    // the loop of core/execute_loop.h.
    std::uint64_t Run(std::uint64_t limit);

    // The executors of the prefixed groups; each fetches the rest of its
    // instruction, the prefix byte being already fetched (PC is past it),
    // and adds that group's T-states. R and StopRequested are left alone.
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
    // Each applies one operation to the machine's registers and flags, by
    // the rules the run loop uses.
    std::uint8_t Inc8(std::uint8_t& x) { return x = ByteOp([&](unsigned& f) { return alu::Inc8(x, f); }); }
    std::uint8_t Dec8(std::uint8_t& x) { return x = ByteOp([&](unsigned& f) { return alu::Dec8(x, f); }); }
    void AddA(std::uint8_t v) { AccumulatorOp<0>(v); }
    void AdcA(std::uint8_t v) { AccumulatorOp<1>(v); }
    void SubA(std::uint8_t v) { AccumulatorOp<2>(v); }
    void SbcA(std::uint8_t v) { AccumulatorOp<3>(v); }
    void AndA(std::uint8_t v) { AccumulatorOp<4>(v); }
    void XorA(std::uint8_t v) { AccumulatorOp<5>(v); }
    void OrA(std::uint8_t v) { AccumulatorOp<6>(v); }
    void CpA(std::uint8_t v) { AccumulatorOp<7>(v); }
    void Add16(std::uint8_t& destHigh, std::uint8_t& destLow, std::uint8_t srcHigh, std::uint8_t srcLow) {
        SplitPair(WordOp([&](unsigned& f) { return alu::Add16(Pair(destHigh, destLow), Pair(srcHigh, srcLow), f); }),
                  destHigh, destLow);
    }
    void Adc16(std::uint8_t& destHigh, std::uint8_t& destLow, std::uint8_t srcHigh, std::uint8_t srcLow) {
        SplitPair(WordOp([&](unsigned& f) { return alu::Adc16(Pair(destHigh, destLow), Pair(srcHigh, srcLow), f); }),
                  destHigh, destLow);
    }
    void SbcHL(std::uint8_t srcHigh, std::uint8_t srcLow) {
        SplitPair(WordOp([&](unsigned& f) { return alu::Sbc16(Pair(s_.H, s_.L), Pair(srcHigh, srcLow), f); }),
                  s_.H, s_.L);
    }
    void DecimalAdjust() {
        unsigned a = s_.A, f = PackFlags();
        alu::DecimalAdjust(a, f);
        s_.A = static_cast<std::uint8_t>(a);
        UnpackFlags(static_cast<std::uint8_t>(f));
    }

    // The rotates and shifts of the CB group, on a register or on a copy of
    // a memory byte that the caller stores back.
    void RotateLeftCircular(std::uint8_t& x) { RotateShiftOp<0>(x); }
    void RotateRightCircular(std::uint8_t& x) { RotateShiftOp<1>(x); }
    void RotateLeftThroughCarry(std::uint8_t& x) { RotateShiftOp<2>(x); }
    void RotateRightThroughCarry(std::uint8_t& x) { RotateShiftOp<3>(x); }
    void ShiftLeftArithmetic(std::uint8_t& x) { RotateShiftOp<4>(x); }
    void ShiftRightArithmetic(std::uint8_t& x) { RotateShiftOp<5>(x); }
    void ShiftRightLogical(std::uint8_t& x) { RotateShiftOp<7>(x); }

    static constexpr std::uint16_t Pair(unsigned high, unsigned low) {
        return static_cast<std::uint16_t>((high & 0xFF) << 8 | (low & 0xFF));
    }
    static void SplitPair(unsigned value, std::uint8_t& high, std::uint8_t& low) {
        high = static_cast<std::uint8_t>(value >> 8);
        low = static_cast<std::uint8_t>(value);
    }

private:
    // Runs one operation on the packed flags and stores them back.
    template <class Op>
    std::uint8_t ByteOp(Op op) {
        unsigned f = PackFlags();
        const unsigned r = op(f);
        UnpackFlags(static_cast<std::uint8_t>(f));
        return static_cast<std::uint8_t>(r);
    }
    template <class Op>
    std::uint16_t WordOp(Op op) {
        unsigned f = PackFlags();
        const unsigned r = op(f);
        UnpackFlags(static_cast<std::uint8_t>(f));
        return static_cast<std::uint16_t>(r);
    }
    template <unsigned kY>
    void AccumulatorOp(std::uint8_t v) {
        unsigned a = s_.A, f = PackFlags();
        alu::Op<kY>(a, f, v);
        s_.A = static_cast<std::uint8_t>(a);
        UnpackFlags(static_cast<std::uint8_t>(f));
    }
    template <unsigned kY>
    void RotateShiftOp(std::uint8_t& x) {
        x = ByteOp([&](unsigned& f) { return alu::RotateShift<kY>(x, f); });
    }

    Machine& machine_;
    MachineState& s_;
    Memory& mem_;
};

// Executes one instruction of `machine`.
void ExecuteInstruction(Machine& machine);

}  // namespace tolvar
