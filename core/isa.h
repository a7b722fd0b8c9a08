#pragma once
// The Z80 instruction set as this workbench runs and shows it: one entry
// for every opcode byte of every group, built at compile time.
//
//   const isa::Instruction& in = isa::Describe(isa::Group::ED, 0xB0);
//   in.Length == 2, in.FlowKind == isa::Flow::BlockRepeat,
//   in.TStates == 16 (last iteration), in.TStatesTaken == 21 (repeating),
//   in.Form() == "LDIR"
//
// The executor's switches, InstructionLength, the disassembler, the naming
// pass, step over and the tests read their lengths, operand shapes, flows
// and T-states from here; a test runs every opcode of every group and
// checks the executor against it. Bytes in memory become a group, an
// opcode byte and its description through isa::Decode (at the end), the
// one prefix decoder outside the executor's run loop. An opcode byte splits into fields:
//
//   7 6 5 4 3 2 1 0
//   x x y y y z z z      p = y >> 1 (bits 5-4), q = y & 1 (bit 3)
//
// Unprefixed (Group::Unprefixed)
//   x=0 z=0  y=0 NOP  1 EX AF,AF'  2 DJNZ e  3 JR e  4-7 JR cc[y-4],e
//       z=1  q=0 LD rp[p],nn          q=1 ADD HL,rp[p]
//       z=2  p=0/1 LD (BC)/(DE),A, LD A,(BC)/(DE)   p=2 LD (nn),HL / HL,(nn)
//            p=3 LD (nn),A / LD A,(nn)
//       z=3  INC rp[p] (q=0), DEC rp[p] (q=1)
//       z=4  INC r[y]  z=5 DEC r[y]  z=6 LD r[y],n
//       z=7  RLCA RRCA RLA RRA DAA CPL SCF CCF
//   x=1      LD r[y],r[z]; 76 (the LD (HL),(HL) slot) is HALT
//   x=2      alu[y] r[z]
//   x=3 z=0  RET cc[y]
//       z=1  q=0 POP rp2[p]   q=1 RET EXX JP (HL) LD SP,HL
//       z=2  JP cc[y],nn
//       z=3  JP nn, CB prefix, OUT (n),A, IN A,(n), EX (SP),HL, EX DE,HL, DI, EI
//       z=4  CALL cc[y],nn
//       z=5  q=0 PUSH rp2[p]  q=1 CALL nn, DD, ED, FD prefixes
//       z=6  alu[y] n          z=7 RST y*8
//
// CB (Group::CB)
//   x=0 rot[y] r[z] (y=6, SLL, does nothing)  x=1 BIT y,r[z]
//   x=2 RES y,r[z]                            x=3 SET y,r[z]
//
// DD / FD (Group::DD, Group::FD): the HL forms on IX / IY, (HL) as (X+d)
//   09 19 29 39 ADD X,rp   21 LD X,nn   22 LD (nn),X   23 INC X
//   2A LD X,(nn)  2B DEC X  34 INC (X+d)  35 DEC (X+d)  36 LD (X+d),n
//   x=1 z=6 y!=6 LD r[y],(X+d)   x=1 y=6 z!=6 LD (X+d),r[z]
//   x=2 z=6 alu[y] (X+d)   CB the DD CB group   E1 POP X   E3 EX (SP),X
//   E5 PUSH X   E9 JP (X)   F9 LD SP,X   every other byte: the prefix and
//   that byte, doing nothing
//
// DD CB d op / FD CB d op (Group::DDCB, Group::FDCB), indexed by op
//   z=6: x=0 rot[y] (X+d) (y=6 does nothing)  x=1 BIT  x=2 RES  x=3 SET
//   z!=6: all four bytes, doing nothing
//
// ED (Group::ED)
//   x=1 z=0 IN r[y],(C)  z=1 OUT (C),r[y]  (y=6 unknown for both)
//       z=2 SBC HL,rp[p] (q=0) / ADC HL,rp[p] (q=1)
//       z=3 LD (nn),rp[p] / LD rp[p],(nn) (p=2, 63 and 6B, unknown)
//       44 NEG  45 RETN  4D RETI  46 56 5E IM 0/1/2
//       47 LD I,A  4F LD R,A  57 LD A,I  5F LD A,R  67 RRD  6F RLD
//   x=2 z<=3 y>=4 LDI CPI INI OUTI, LDD CPD IND OUTD, and the repeating forms
//   every other byte: ED and that byte, doing nothing
//
// Lengths count every byte from the first prefix. A prefix entry (CB, DD,
// ED, FD unprefixed, CB in DD/FD) has Shape::Prefix: its group's entry for
// the next opcode byte describes the whole instruction.
//
// T-states are the published Z80 timings. Conditional jumps, calls, returns,
// JR and DJNZ carry both paths (TStates not taken, TStatesTaken taken);
// LDIR/LDDR/CPIR/CPDR carry the last iteration (16) and a repeating one
// (21); the executor finishes a block in one step and adds 21 for each
// repeating iteration and 16 for the last. Documented instructions without
// an effect here keep their time (IN/OUT 11 or 12, IM 8, DI/EI 4; INI to
// OTDR one pass, 16). Byte sequences the executor skips take 4 per byte:
// DD/FD + other byte 8, unknown ED 8, DD/FD CB with an unknown op 16.
// HALT takes 4 for every step that executes it.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/z80_enums.h"

namespace tolvar::isa {

enum class Group : std::uint8_t { Unprefixed, CB, DD, FD, ED, DDCB, FDCB };
inline constexpr unsigned kGroupCount = 7;
// The prefix bytes before the opcode byte, as the tests and messages print them.
inline constexpr std::array<std::string_view, kGroupCount> kGroupNames = {"", "CB", "DD", "FD", "ED", "DD CB", "FD CB"};

// The bytes after the opcode (for DD/FD CB: the byte before it).
enum class Shape : std::uint8_t {
    None,         // nothing
    Byte,         // n
    Word,         // nn, a number (LD BC,nn, LD SP,nn)
    Address,      // nn, an address the disassembler names
    Relative,     // e, signed, from the address after the instruction
    Indexed,      // d of (X+d), unsigned
    IndexedByte,  // d, then n (LD (X+d),n)
    Prefix,       // the next byte is an opcode of another group
};

// How the instruction leaves PC.
enum class Flow : std::uint8_t {
    Next,          // falls through
    Jump,          // JP nn, JP cc,nn, JP (HL/IX/IY)
    RelativeJump,  // JR e, JR cc,e
    Call,          // CALL nn, CALL cc,nn
    Return,        // RET, RET cc, RETI, RETN
    Restart,       // RST
    Djnz,          // DJNZ e
    BlockRepeat,   // LDIR LDDR CPIR CPDR: the whole block in one step
    Halt,          // HALT: PC stays on it
};

// What the executor does with it.
enum class Effect : std::uint8_t {
    Executed,  // the instruction's effect
    NoEffect,  // a documented instruction with nothing to act on here
               // (NOP, IN/OUT, IM, DI, EI, INI...OTDR): only PC and R move
    Skipped,   // not an instruction here: its bytes are consumed, nothing else
};

struct Instruction {
    std::uint8_t Length = 0;  // bytes from the first prefix, 1-4 (0 for a prefix entry)
    Shape Operand = Shape::None;
    Flow FlowKind = Flow::Next;
    Effect Kind = Effect::Executed;
    bool Conditional = false;
    std::uint8_t TStates = 0;       // falls through / not taken / last iteration
    std::uint8_t TStatesTaken = 0;  // taken / repeating iteration (= TStates otherwise)
    // The disassembler's statement, with @n (byte), @w (number word),
    // @a (address), @r (relative target) and @d (displacement) where the
    // operand's text goes.
    char FormText[24] = {};
    std::uint8_t FormLength = 0;

    constexpr std::string_view Form() const { return {FormText, FormLength}; }
    // PC advance on the path that falls through: the length, 0 for HALT.
    constexpr unsigned FallThroughAdvance() const { return FlowKind == Flow::Halt ? 0u : Length; }
};

namespace detail {

struct Builder {
    Instruction in;
    constexpr Builder& Text(std::string_view text) {
        for (char c : text) in.FormText[in.FormLength++] = c;
        return *this;
    }
    constexpr Builder& Digit(unsigned v) {
        in.FormText[in.FormLength++] = static_cast<char>('0' + v);
        return *this;
    }
    constexpr Builder& Bytes(unsigned length, unsigned tstates) {
        in.Length = static_cast<std::uint8_t>(length);
        in.TStates = in.TStatesTaken = static_cast<std::uint8_t>(tstates);
        return *this;
    }
    constexpr Builder& Taken(unsigned tstates) {
        in.Conditional = true;
        in.TStatesTaken = static_cast<std::uint8_t>(tstates);
        return *this;
    }
    constexpr Builder& Operand(Shape shape) {
        in.Operand = shape;
        return *this;
    }
    constexpr Builder& Goes(Flow flow) {
        in.FlowKind = flow;
        return *this;
    }
    constexpr Builder& Does(Effect kind) {
        in.Kind = kind;
        return *this;
    }
};

// The disassembler's mnemonic fields: six characters, then the operands.
inline constexpr std::array<std::string_view, 8> kAluHeads = {"ADD   A,", "ADC   A,", "SUB   ", "SBC   A,",
                                                              "AND   ",   "XOR   ",   "OR    ", "CP    "};
inline constexpr std::array<std::string_view, 8> kRotateHeads = {"RLC   ", "RRC   ", "RL    ", "RR    ",
                                                                 "SLA   ", "SRA   ", "illop ", "SRL   "};
inline constexpr std::array<std::string_view, 4> kBitHeads = {"", "BIT   ", "RES   ", "SET   "};
inline constexpr std::array<std::string_view, 8> kAccumulatorOps = {"RLCA", "RRCA", "RLA", "RRA",
                                                                    "DAA",  "CPL",  "SCF", "CCF"};
// The two lowest restarts carry no comment, the others their address in decimal.
inline constexpr std::array<std::string_view, 8> kRestarts = {
    "RST   00H",       "RST   08H",       "RST   10H   ;16", "RST   18H   ;24",
    "RST   20H   ;32", "RST   28H   ;40", "RST   30H   ;48", "RST   38H   ;56"};
// ED A0-BB by (y - 4) * 4 + z.
inline constexpr std::array<std::string_view, 16> kBlockOps = {
    "LDI", "CPI", "INI", "OUTI", "LDD", "CPD", "IND", "OUTD",
    "LDIR", "CPIR", "INIR", "OTIR", "LDDR", "CPDR", "INDR", "OTDR"};

constexpr std::string_view R8(unsigned r) { return kReg8Names[r]; }
constexpr std::string_view Rp(unsigned p) { return kRegPairNames[p]; }
constexpr std::string_view Rp2(unsigned p) { return kRegPairAFNames[p]; }
constexpr std::string_view Cc(unsigned y) { return kConditionNames[y]; }

constexpr Instruction Unprefixed(unsigned op) {
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    Builder b;
    switch (x) {
    case 0:
        switch (z) {
        case 0:
            if (y == 0) b.Text("NOP").Bytes(1, 4).Does(Effect::NoEffect);
            else if (y == 1) b.Text("EX    AF,AF'").Bytes(1, 4);
            else if (y == 2) b.Text("DJNZ  @r").Bytes(2, 8).Taken(13).Operand(Shape::Relative).Goes(Flow::Djnz);
            else if (y == 3) b.Text("JR    @r").Bytes(2, 12).Operand(Shape::Relative).Goes(Flow::RelativeJump);
            else
                b.Text("JR    ").Text(Cc(y - 4)).Text(",@r").Bytes(2, 7).Taken(12).Operand(Shape::Relative)
                    .Goes(Flow::RelativeJump);
            break;
        case 1:
            // LD BC,nn and LD SP,nn load numbers; LD DE,nn and LD HL,nn are
            // taken as pointers and named.
            if (q == 0)
                b.Text("LD    ").Text(Rp(p)).Text(p == 0 || p == 3 ? ",@w" : ",@a").Bytes(3, 10)
                    .Operand(p == 0 || p == 3 ? Shape::Word : Shape::Address);
            else
                b.Text("ADD   HL,").Text(Rp(p)).Bytes(1, 11);
            break;
        case 2:
            if (p == 0) b.Text(q ? "LD    A,(BC)" : "LD    (BC),A").Bytes(1, 7);
            else if (p == 1) b.Text(q ? "LD    A,(DE)" : "LD    (DE),A").Bytes(1, 7);
            else if (p == 2) b.Text(q ? "LD    HL,(@a)" : "LD    (@a),HL").Bytes(3, 16).Operand(Shape::Address);
            else b.Text(q ? "LD    A,(@a)" : "LD    (@a),A").Bytes(3, 13).Operand(Shape::Address);
            break;
        case 3: b.Text(q ? "DEC   " : "INC   ").Text(Rp(p)).Bytes(1, 6); break;
        case 4: b.Text("INC   ").Text(R8(y)).Bytes(1, y == 6 ? 11 : 4); break;
        case 5: b.Text("DEC   ").Text(R8(y)).Bytes(1, y == 6 ? 11 : 4); break;
        case 6: b.Text("LD    ").Text(R8(y)).Text(",@n").Bytes(2, y == 6 ? 10 : 7).Operand(Shape::Byte); break;
        default: b.Text(kAccumulatorOps[y]).Bytes(1, 4); break;
        }
        break;
    case 1:
        if (op == 0x76) b.Text("HALT  ").Bytes(1, 4).Goes(Flow::Halt);
        else b.Text("LD    ").Text(R8(y)).Text(",").Text(R8(z)).Bytes(1, y == 6 || z == 6 ? 7 : 4);
        break;
    case 2: b.Text(kAluHeads[y]).Text(R8(z)).Bytes(1, z == 6 ? 7 : 4); break;
    default:
        switch (z) {
        case 0: b.Text("RET   ").Text(Cc(y)).Bytes(1, 5).Taken(11).Goes(Flow::Return); break;
        case 1:
            if (q == 0) b.Text("POP   ").Text(Rp2(p)).Bytes(1, 10);
            else if (p == 0) b.Text("RET").Bytes(1, 10).Goes(Flow::Return);
            else if (p == 1) b.Text("EXX").Bytes(1, 4);
            else if (p == 2) b.Text("JP    (HL)").Bytes(1, 4).Goes(Flow::Jump);
            else b.Text("LD    SP,HL").Bytes(1, 6);
            break;
        case 2:
            b.Text("JP    ").Text(Cc(y)).Text(",@a").Bytes(3, 10).Taken(10).Operand(Shape::Address).Goes(Flow::Jump);
            break;
        case 3:
            switch (y) {
            case 0: b.Text("JP    @a").Bytes(3, 10).Operand(Shape::Address).Goes(Flow::Jump); break;
            case 1: b.Operand(Shape::Prefix); break;
            case 2: b.Text("OUT   (@n),A").Bytes(2, 11).Operand(Shape::Byte).Does(Effect::NoEffect); break;
            case 3: b.Text("IN    A,(@n)").Bytes(2, 11).Operand(Shape::Byte).Does(Effect::NoEffect); break;
            case 4: b.Text("EX    (SP),HL").Bytes(1, 19); break;
            case 5: b.Text("EX    DE,HL").Bytes(1, 4); break;
            case 6: b.Text("DI").Bytes(1, 4).Does(Effect::NoEffect); break;
            default: b.Text("EI").Bytes(1, 4).Does(Effect::NoEffect); break;
            }
            break;
        case 4:
            b.Text("CALL  ").Text(Cc(y)).Text(",@a").Bytes(3, 10).Taken(17).Operand(Shape::Address)
                .Goes(Flow::Call);
            break;
        case 5:
            if (q == 0) b.Text("PUSH  ").Text(Rp2(p)).Bytes(1, 11);
            else if (p == 0) b.Text("CALL  @a").Bytes(3, 17).Operand(Shape::Address).Goes(Flow::Call);
            else b.Operand(Shape::Prefix);
            break;
        case 6: b.Text(kAluHeads[y]).Text("@n").Bytes(2, 7).Operand(Shape::Byte); break;
        default: b.Text(kRestarts[y]).Bytes(1, 11).Goes(Flow::Restart); break;
        }
        break;
    }
    return b.in;
}

constexpr Instruction CB(unsigned op) {
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    Builder b;
    if (x == 0) b.Text(kRotateHeads[y]).Bytes(2, z == 6 ? 15 : 8);
    else b.Text(kBitHeads[x]).Digit(y).Text(",").Bytes(2, z == 6 ? (x == 1 ? 12 : 15) : 8);
    b.Text(R8(z));
    if (x == 0 && y == 6) b.Bytes(2, 8).Does(Effect::Skipped);
    return b.in;
}

// (X+d) in a form.
constexpr Builder& Indexed(Builder& b, std::string_view index) { return b.Text("(").Text(index).Text("+@d)"); }

constexpr Instruction Index(unsigned op, std::string_view index) {
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    Builder b;
    switch (op) {
    case 0x09: case 0x19: case 0x29: case 0x39:
        b.Text("ADD   ").Text(index).Text(",").Text(op == 0x29 ? index : Rp(y >> 1)).Bytes(2, 15);
        return b.in;
    case 0x21: b.Text("LD    ").Text(index).Text(",@a").Bytes(4, 14).Operand(Shape::Address); return b.in;
    case 0x22: b.Text("LD    (@a),").Text(index).Bytes(4, 20).Operand(Shape::Address); return b.in;
    case 0x23: b.Text("INC   ").Text(index).Bytes(2, 10); return b.in;
    case 0x2A: b.Text("LD    ").Text(index).Text(",(@a)").Bytes(4, 20).Operand(Shape::Address); return b.in;
    case 0x2B: b.Text("DEC   ").Text(index).Bytes(2, 10); return b.in;
    case 0x34: Indexed(b.Text("INC   "), index).Bytes(3, 23).Operand(Shape::Indexed); return b.in;
    case 0x35: Indexed(b.Text("DEC   "), index).Bytes(3, 23).Operand(Shape::Indexed); return b.in;
    case 0x36: Indexed(b.Text("LD    "), index).Text(",@n").Bytes(4, 19).Operand(Shape::IndexedByte); return b.in;
    case 0xCB: b.Bytes(4, 0).Operand(Shape::Prefix); return b.in;
    case 0xE1: b.Text("POP   ").Text(index).Bytes(2, 14); return b.in;
    case 0xE3: b.Text("EX    (SP),").Text(index).Bytes(2, 23); return b.in;
    case 0xE5: b.Text("PUSH  ").Text(index).Bytes(2, 15); return b.in;
    case 0xE9: b.Text("JP    (").Text(index).Text(")").Bytes(2, 8).Goes(Flow::Jump); return b.in;
    case 0xF9: b.Text("LD    SP,").Text(index).Bytes(2, 10); return b.in;
    default: break;
    }
    if (x == 1 && op != 0x76 && z == 6) {
        Indexed(b.Text("LD    ").Text(R8(y)).Text(","), index).Bytes(3, 19).Operand(Shape::Indexed);
    } else if (x == 1 && op != 0x76 && y == 6) {
        Indexed(b.Text("LD    "), index).Text(",").Text(R8(z)).Bytes(3, 19).Operand(Shape::Indexed);
    } else if (x == 2 && z == 6) {
        Indexed(b.Text(kAluHeads[y]), index).Bytes(3, 19).Operand(Shape::Indexed);
    } else {
        b.Text(" $BAD OPCODE").Bytes(2, 8).Does(Effect::Skipped);
    }
    return b.in;
}

constexpr Instruction IndexCB(unsigned op, std::string_view index) {
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    Builder b;
    b.Operand(Shape::Indexed);
    if (z != 6 || op == 0x36) {
        b.Text(" #BAD OPCODE  ").Bytes(4, 16).Does(Effect::Skipped);
    } else if (x == 0) {
        b.Text(kRotateHeads[y]).Bytes(4, 23);
    } else {
        b.Text(kBitHeads[x]).Digit(y).Text(",").Bytes(4, x == 1 ? 20 : 23);
    }
    return Indexed(b, index).in;
}

constexpr Instruction ED(unsigned op) {
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    Builder b;
    if (x == 2 && z <= 3 && y >= 4) {
        b.Text(kBlockOps[(y - 4) * 4 + z]).Bytes(2, 16);
        if (z >= 2) b.Does(Effect::NoEffect);  // INI...OTDR: one pass, no ports
        else if (y >= 6) b.Taken(21).Goes(Flow::BlockRepeat);
        return b.in;
    }
    if (x == 1) {
        switch (z) {
        case 0:
            if (y == 6) break;
            b.Text("IN    ").Text(R8(y)).Text(",(C)").Bytes(2, 12).Does(Effect::NoEffect);
            return b.in;
        case 1:
            if (y == 6) break;
            b.Text("OUT   (C),").Text(R8(y)).Bytes(2, 12).Does(Effect::NoEffect);
            return b.in;
        case 2: b.Text(q ? "ADC   HL," : "SBC   HL,").Text(Rp(p)).Bytes(2, 15); return b.in;
        case 3:
            if (p == 2) break;
            if (q == 0) b.Text("LD    (@a),").Text(Rp(p));
            else b.Text("LD    ").Text(Rp(p)).Text(",(@a)");
            b.Bytes(4, 20).Operand(Shape::Address);
            return b.in;
        default:
            switch (op) {
            case 0x44: b.Text("NEG").Bytes(2, 8); return b.in;
            case 0x45: b.Text("RETN").Bytes(2, 14).Goes(Flow::Return); return b.in;
            case 0x4D: b.Text("RETI").Bytes(2, 14).Goes(Flow::Return); return b.in;
            case 0x46: case 0x56: case 0x5E:
                b.Text("IM    ").Digit(op == 0x46 ? 0 : op == 0x56 ? 1 : 2).Bytes(2, 8).Does(Effect::NoEffect);
                return b.in;
            case 0x47: b.Text("LD    I,A").Bytes(2, 9); return b.in;
            case 0x4F: b.Text("LD    R,A").Bytes(2, 9); return b.in;
            case 0x57: b.Text("LD    A,I").Bytes(2, 9); return b.in;
            case 0x5F: b.Text("LD    A,R").Bytes(2, 9); return b.in;
            case 0x67: b.Text("RRD").Bytes(2, 18); return b.in;
            case 0x6F: b.Text("RLD").Bytes(2, 18); return b.in;
            default: break;
            }
            break;
        }
    }
    b.Text(" %BAD OPCODE").Bytes(2, 8).Does(Effect::Skipped);
    return b.in;
}

constexpr Instruction Build(Group g, unsigned op) {
    switch (g) {
    case Group::Unprefixed: return Unprefixed(op);
    case Group::CB: return CB(op);
    case Group::DD: return Index(op, "IX");
    case Group::FD: return Index(op, "IY");
    case Group::ED: return ED(op);
    case Group::DDCB: return IndexCB(op, "IX");
    default: return IndexCB(op, "IY");
    }
}

using GroupTable = std::array<Instruction, 256>;

constexpr std::array<GroupTable, kGroupCount> BuildAll() {
    std::array<GroupTable, kGroupCount> all{};
    for (unsigned g = 0; g < kGroupCount; ++g)
        for (unsigned op = 0; op < 256; ++op) all[g][op] = Build(static_cast<Group>(g), op);
    return all;
}

}  // namespace detail

inline constexpr std::array<detail::GroupTable, kGroupCount> kInstructions = detail::BuildAll();

constexpr const Instruction& Describe(Group g, std::uint8_t op) { return kInstructions[static_cast<unsigned>(g)][op]; }

// The T-states a group's opcode byte adds as the executor dispatches it: the
// not-taken / last-iteration figure, one byte per opcode so the executor's
// lookup stays in a few cache lines. A prefix entry adds nothing; its
// group's entry carries the whole instruction.
using TStateTable = std::array<std::uint8_t, 256>;
constexpr TStateTable BuildTStates(Group g) {
    TStateTable t{};
    for (unsigned op = 0; op < 256; ++op) t[op] = Describe(g, static_cast<std::uint8_t>(op)).TStates;
    return t;
}
inline constexpr TStateTable kUnprefixedTStates = BuildTStates(Group::Unprefixed);
inline constexpr TStateTable kCBTStates = BuildTStates(Group::CB);
inline constexpr TStateTable kIndexTStates = BuildTStates(Group::DD);  // DD and FD time alike
inline constexpr TStateTable kIndexCBTStates = BuildTStates(Group::DDCB);
inline constexpr TStateTable kEDTStates = BuildTStates(Group::ED);
static_assert(BuildTStates(Group::FD) == kIndexTStates && BuildTStates(Group::FDCB) == kIndexCBTStates,
              "the executor times FD forms by the DD table");
// Z80 chip mode (MachineState::Chip). An opcode after DD or FD that works
// on the high or low half of IX or IY (IXH, IXL, IYH, IYL) in place of H or
// L: INC, DEC and LD with an immediate, LD between registers, the ALU group.
constexpr bool IndexHalfForm(std::uint8_t op) {
    const unsigned x = op >> 6u, y = (op >> 3u) & 7u, z = op & 7u;
    const auto half = [](unsigned r) { return r == 4 || r == 5; };
    if (x == 0) return half(y) && (z == 4 || z == 5 || z == 6);
    if (x == 1) return y != 6 && z != 6 && (half(y) || half(z));
    if (x == 2) return half(z);
    return false;
}

// The chip's T-states of a group's opcode byte, as the executor adds them in
// chip mode: the documented figures of the tables above, and for the rest
// the chip's. After DD or FD: a form of its own as described, 8 for a half
// register form (11 with an immediate), and 4 for a prefix that an opcode
// of another group follows (the executor adds that opcode's own time, or
// runs a second prefix as the next instruction). DD/FD CB: every op 23,
// BIT 20. ED: IN F,(C) and OUT (C),0 12, the second LD (nn),HL / LD HL,(nn)
// 20, the NEG, RETN and IM mirrors 8, 14 and 8, other bytes 8.
constexpr std::uint8_t ChipTStates(Group g, std::uint8_t op) {
    const Instruction& in = Describe(g, op);
    const unsigned x = op >> 6u, y = (op >> 3u) & 7u, z = op & 7u;
    switch (g) {
    case Group::CB:
        if (x == 0 && y == 6) return z == 6 ? 15 : 8;
        return in.TStates;
    case Group::DD:
    case Group::FD:
        if (in.Kind != Effect::Skipped || op == 0xCB) return in.TStates;
        if (IndexHalfForm(op)) return (op & 0xC7) == 0x06 ? 11 : 8;
        return 4;
    case Group::DDCB:
    case Group::FDCB: return x == 1 ? 20 : 23;
    case Group::ED:
        if (in.Kind != Effect::Skipped) return in.TStates;
        if (x != 1) return 8;
        switch (z) {
        case 0: case 1: return 12;
        case 3: return 20;
        case 5: return 14;
        default: return 8;
        }
    default: return in.TStates;
    }
}
constexpr TStateTable BuildChipTStates(Group g) {
    TStateTable t{};
    for (unsigned op = 0; op < 256; ++op) t[op] = ChipTStates(g, static_cast<std::uint8_t>(op));
    return t;
}
inline constexpr TStateTable kChipCBTStates = BuildChipTStates(Group::CB);
inline constexpr TStateTable kChipIndexTStates = BuildChipTStates(Group::DD);
inline constexpr TStateTable kChipIndexCBTStates = BuildChipTStates(Group::DDCB);
inline constexpr TStateTable kChipEDTStates = BuildChipTStates(Group::ED);

// Z80 chip mode's descriptions, for the disassembler and the assembler in
// chip mode: the default mode's entries, and where the chip differs
//   - a displacement is signed: @s in place of +@d, shown with its sign
//     ("(IX-01H)", "(IY+7FH)");
//   - CB 30-37 and DD/FD CB d 30-37 are SLL; DD/FD CB d op with a register
//     in op bits 2-0 also copies the result there ("RLC   (IX+@s),B",
//     "SET   3,(IX+@s),A"); every DD/FD CB d 40-7F is BIT;
//   - after DD or FD the halves of X in place of H and L (IndexHalfForm):
//     "LD    IXH,@n", "INC   IXL", "LD    B,IYH", "ADD   A,IXL";
//   - a DD or FD that changes nothing (the next byte is an unprefixed
//     instruction without H, L or (HL), or another prefix) is a line of its
//     own, the one byte as data: "DEFB  DDH", length 1. The chip runs it with
//     the instruction after it, but that instruction reads as itself;
//   - ED: IN F,(C) (70), OUT (C),0 (71), the second LD (nn),HL /
//     LD HL,(nn) (63, 6B), and the mirrors of NEG, RETN and IM; ED 77, ED 7F
//     and ED outside 40-7F and the block instructions keep their marker.
// ChipDuplicate tells the entries whose statement the assembler writes as
// another opcode.
namespace detail {

// Rewrites "+@d" to "@s" in a form.
constexpr Instruction WithSignedDisplacement(Instruction in) {
    Instruction out = in;
    out.FormLength = 0;
    for (unsigned k = 0; k < in.FormLength; ++k) {
        if (in.FormText[k] == '+' && k + 2 < in.FormLength && in.FormText[k + 1] == '@' && in.FormText[k + 2] == 'd') {
            out.FormText[out.FormLength++] = '@';
            out.FormText[out.FormLength++] = 's';
            k += 2;
        } else {
            out.FormText[out.FormLength++] = in.FormText[k];
        }
    }
    for (unsigned k = out.FormLength; k < sizeof out.FormText; ++k) out.FormText[k] = 0;
    return out;
}

// A register of r[] after DD/FD in chip mode: H and L are X's halves.
constexpr Builder& HalfOrReg(Builder& b, unsigned r, std::string_view index) {
    if (r == 4 || r == 5) return b.Text(index).Text(r == 4 ? "H" : "L");
    return b.Text(R8(r));
}

constexpr Instruction ChipCB(unsigned op) {
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if (x != 0 || y != 6) return CB(op);
    Builder b;
    b.Text("SLL   ").Text(R8(z)).Bytes(2, z == 6 ? 15 : 8);
    return b.in;
}

constexpr Instruction ChipIndex(unsigned op, std::string_view index) {
    const Instruction in = Index(op, index);
    if (in.Kind != Effect::Skipped) return WithSignedDisplacement(in);
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    Builder b;
    if (IndexHalfForm(static_cast<std::uint8_t>(op))) {
        if (x == 0 && z == 6) {
            HalfOrReg(b.Text("LD    "), y, index).Text(",@n").Bytes(3, 11).Operand(Shape::Byte);
        } else if (x == 0) {
            HalfOrReg(b.Text(z == 4 ? "INC   " : "DEC   "), y, index).Bytes(2, 8);
        } else if (x == 1) {
            HalfOrReg(HalfOrReg(b.Text("LD    "), y, index).Text(","), z, index).Bytes(2, 8);
        } else {
            HalfOrReg(b.Text(kAluHeads[y]), z, index).Bytes(2, 8);
        }
        return b.in;
    }
    b.Text(index == "IX" ? "DEFB  DDH" : "DEFB  FDH").Bytes(1, 4).Does(Effect::NoEffect);
    return b.in;
}

constexpr Instruction ChipIndexCB(unsigned op, std::string_view index) {
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    Builder b;
    b.Operand(Shape::Indexed);
    if (x == 0) b.Text(y == 6 ? "SLL   " : kRotateHeads[y]).Bytes(4, 23);
    else b.Text(kBitHeads[x]).Digit(y).Text(",").Bytes(4, x == 1 ? 20 : 23);
    b.Text("(").Text(index).Text("@s)");
    if (x != 1 && z != 6) b.Text(",").Text(R8(z));
    return b.in;
}

constexpr Instruction ChipED(unsigned op) {
    const Instruction in = ED(op);
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, q = y & 1;
    if (in.Kind != Effect::Skipped || x != 1) return in;
    Builder b;
    switch (z) {
    case 0: b.Text("IN    F,(C)").Bytes(2, 12).Does(Effect::NoEffect); break;
    case 1: b.Text("OUT   (C),0").Bytes(2, 12).Does(Effect::NoEffect); break;
    case 3: b.Text(q ? "LD    HL,(@a)" : "LD    (@a),HL").Bytes(4, 20).Operand(Shape::Address); break;
    case 4: b.Text("NEG").Bytes(2, 8); break;
    case 5: b.Text("RETN").Bytes(2, 14).Goes(Flow::Return); break;
    case 6:
        b.Text("IM    ").Digit((y & 3) == 0 || (y & 3) == 1 ? 0 : (y & 3) - 1).Bytes(2, 8).Does(Effect::NoEffect);
        break;
    default: return in;  // ED 77, ED 7F
    }
    return b.in;
}

constexpr Instruction BuildChip(Group g, unsigned op) {
    switch (g) {
    case Group::Unprefixed: return Unprefixed(op);
    case Group::CB: return ChipCB(op);
    case Group::DD: return ChipIndex(op, "IX");
    case Group::FD: return ChipIndex(op, "IY");
    case Group::ED: return ChipED(op);
    case Group::DDCB: return ChipIndexCB(op, "IX");
    default: return ChipIndexCB(op, "IY");
    }
}

constexpr std::array<GroupTable, kGroupCount> BuildAllChip() {
    std::array<GroupTable, kGroupCount> all{};
    for (unsigned g = 0; g < kGroupCount; ++g)
        for (unsigned op = 0; op < 256; ++op) all[g][op] = BuildChip(static_cast<Group>(g), op);
    return all;
}

}  // namespace detail

using InstructionTables = std::array<detail::GroupTable, kGroupCount>;
inline constexpr InstructionTables kChipInstructions = detail::BuildAllChip();

constexpr const Instruction& DescribeChip(Group g, std::uint8_t op) {
    return kChipInstructions[static_cast<unsigned>(g)][op];
}

// The chip-mode entries whose statement the assembler writes as another
// opcode: the ED mirrors of NEG, RETN and IM, ED 63 and ED 6B (LD (nn),HL and
// LD HL,(nn) are 22 and 2A), and DD/FD CB d 40-7F other than the 46 column
// (BIT b,(X+d) is written with 46).
constexpr bool ChipDuplicate(Group g, std::uint8_t op) {
    const unsigned x = op >> 6u, z = op & 7u, p = (op >> 4u) & 3u;
    switch (g) {
    case Group::ED:
        if (x != 1) return false;
        if (z == 3) return p == 2;
        if (z == 4) return op != 0x44;
        if (z == 5) return op != 0x45 && op != 0x4D;
        if (z == 6) return op != 0x46 && op != 0x56 && op != 0x5E;
        return false;
    case Group::DDCB:
    case Group::FDCB: return x == 1 && z != 6;
    default: return false;
    }
}

// A form longer than FormText, or than the disassembler's head and tail
// fields, stops the compile: the tables are built in constant evaluation,
// where writing past an array is an error.

// What a taken branch adds to the not-taken figure of its opcode.
constexpr unsigned TakenExtra(Group g, std::uint8_t op) {
    const Instruction& in = Describe(g, op);
    return static_cast<unsigned>(in.TStatesTaken - in.TStates);
}

// The whole-instruction group of the opcode bytes at hand: the group of
// `op` once the prefixes before it are known.
constexpr Group GroupAfterPrefix(std::uint8_t prefix) {
    switch (prefix) {
    case 0xCB: return Group::CB;
    case 0xDD: return Group::DD;
    case 0xED: return Group::ED;
    default: return Group::FD;
    }
}

// The prefix bytes before a group's opcode byte (0 where there is none):
// DD CB d op carries DD CB, with d between the prefixes and the opcode.
inline constexpr std::array<std::array<std::uint8_t, 2>, kGroupCount> kGroupPrefixes = {
    {{0, 0}, {0xCB, 0}, {0xDD, 0}, {0xFD, 0}, {0xED, 0}, {0xDD, 0xCB}, {0xFD, 0xCB}}};

// An instruction in memory, decoded from its bytes: which group and opcode
// byte describe it and where its operands are.
//
//   const isa::Decoded d = isa::Decode(mem, 0x0100);   // FD CB 05 46
//   d.Kind == Group::FDCB, d.Opcode == 0x46, d.Displacement == 0x05,
//   d.Operands == 0x0102, d.Description().Form() == "BIT   0,(IY+@d)"
struct Decoded {
    const Instruction* In = nullptr;  // the description, never null from Decode
    Group Kind = Group::Unprefixed;
    std::uint8_t Opcode = 0;        // DD/FD CB: the op after the displacement
    std::uint8_t Displacement = 0;  // d of (X+d) (Shape::Indexed, IndexedByte), else 0
    // The address after the opcode byte and its prefixes, where the operand
    // bytes start: the instruction's address + 1, or + 2 after a prefix
    // (DD/FD CB: the displacement's address). Wraps from FFFF to 0000.
    std::uint16_t Operands = 0;

    constexpr const Instruction& Description() const { return *In; }
    constexpr bool HasDisplacement() const {
        return In->Operand == Shape::Indexed || In->Operand == Shape::IndexedByte;
    }
};

// Decodes the instruction at `address`, reading its bytes through `read`, a
// callable std::uint8_t(std::uint16_t). Reads only the bytes the
// instruction has: the first, the byte after a prefix, and d and the op of
// DD/FD CB d op. The one place that knows the prefixes; the executor's run
// loop keeps its own dispatch for speed.
// `tables` is kInstructions, or kChipInstructions for chip mode's lines
// (the unprefixed group is the same in both).
template <class Read>
constexpr Decoded DecodeWith(Read&& read, std::uint16_t address, const InstructionTables& tables = kInstructions) {
    Decoded d;
    const std::uint8_t first = read(address);
    d.In = &kInstructions[0][first];
    d.Opcode = first;
    d.Operands = static_cast<std::uint16_t>(address + 1);
    if (d.In->Operand != Shape::Prefix) [[likely]]
        return d;
    Group group = GroupAfterPrefix(first);
    std::uint8_t op = read(d.Operands);
    d.Operands = static_cast<std::uint16_t>(address + 2);
    if (op == 0xCB && (group == Group::DD || group == Group::FD)) {
        group = group == Group::DD ? Group::DDCB : Group::FDCB;
        d.Displacement = read(d.Operands);
        op = read(static_cast<std::uint16_t>(address + 3));
        d.In = &tables[static_cast<unsigned>(group)][op];
    } else {
        d.In = &tables[static_cast<unsigned>(group)][op];
        if (d.HasDisplacement()) d.Displacement = read(d.Operands);
    }
    d.Kind = group;
    d.Opcode = op;
    return d;
}

// The same over 64 KiB of memory (a Memory, or anything indexed by address).
template <class Bytes>
constexpr Decoded Decode(const Bytes& mem, std::uint16_t address, const InstructionTables& tables = kInstructions) {
    return DecodeWith([&mem](std::uint16_t a) -> std::uint8_t { return mem[a]; }, address, tables);
}

}  // namespace tolvar::isa
