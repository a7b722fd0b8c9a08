#pragma once
// The benchmarks' instruction mix (see cpu_bench.cpp): a program that loops
// forever through arithmetic, logic, jumps, a call, indexed and CB
// operations, PUSH/POP and a block copy. Shared with the core tests, which
// keep the registers it leaves as a reference.

#include <cstdint>

namespace tolvar::bench {

inline constexpr std::uint16_t kOuter = 0x0014;  // start of an outer pass
inline constexpr int kPasses = 64;                // passes per benchmark iteration

inline constexpr std::uint8_t kProgram[] = {
    0x31, 0x00, 0xF0,           // 0000  LD SP,0F000H
    0xDD, 0x21, 0x00, 0x90,     // 0003  LD IX,09000H
    0xFD, 0x21, 0x00, 0x91,     // 0007  LD IY,09100H
    0x21, 0x00, 0x80,           // 000B  LD HL,08000H
    0x06, 0x00,                 // 000E  LD B,000H
    0x70,                       // 0010  LD (HL),B
    0x23,                       // 0011  INC HL
    0x10, 0xFC,                 // 0012  DJNZ 0010          ; seed loop
    0x21, 0x00, 0x80,           // 0014  LD HL,08000H
    0x11, 0x00, 0x00,           // 0017  LD DE,00000H
    0x06, 0x20,                 // 001A  LD B,020H
    0x7E,                       // 001C  LD A,(HL)
    0x80,                       // 001D  ADD A,B
    0x77,                       // 001E  LD (HL),A
    0x23,                       // 001F  INC HL
    0x4F,                       // 0020  LD C,A
    0xEE, 0x5A,                 // 0021  XOR 05AH
    0xE6, 0xF0,                 // 0023  AND 0F0H
    0xB1,                       // 0025  OR C
    0xD6, 0x03,                 // 0026  SUB 003H
    0x8B,                       // 0028  ADC A,E
    0x5F,                       // 0029  LD E,A
    0xFE, 0x80,                 // 002A  CP 080H
    0x38, 0x01,                 // 002C  JR C,002F
    0x14,                       // 002E  INC D
    0xCD, 0x5A, 0x00,           // 002F  CALL 005A          ; work
    0xC5,                       // 0032  PUSH BC
    0xE5,                       // 0033  PUSH HL
    0xEB,                       // 0034  EX DE,HL
    0x29,                       // 0035  ADD HL,HL
    0xEB,                       // 0036  EX DE,HL
    0xE1,                       // 0037  POP HL
    0xC1,                       // 0038  POP BC
    0x10, 0xE1,                 // 0039  DJNZ 0010          ; seed loop9
    0xDD, 0x73, 0x0A,           // 003B  LD (IX+00AH),E
    0xFD, 0x72, 0x0B,           // 003E  LD (IY+00BH),D
    0x21, 0x00, 0x80,           // 0041  LD HL,08000H
    0x11, 0x00, 0x81,           // 0044  LD DE,08100H
    0x01, 0x10, 0x00,           // 0047  LD BC,00010H
    0xED, 0xB0,                 // 004A  LDIR
    0x01, 0x23, 0x01,           // 004C  LD BC,00123H
    0x2A, 0x00, 0x80,           // 004F  LD HL,(08000H)
    0xED, 0x42,                 // 0052  SBC HL,BC
    0x22, 0x00, 0x82,           // 0054  LD (08200H),HL
    0xC3, 0x14, 0x00,           // 0057  JP 0014            ; outer loop
    0xDD, 0x77, 0x04,           // 005A  LD (IX+004H),A
    0xDD, 0xCB, 0x04, 0x06,     // 005D  RLC (IX+004H)
    0xFD, 0x7E, 0x02,           // 0061  LD A,(IY+002H)
    0xFD, 0xCB, 0x02, 0xDE,     // 0064  SET 3,(IY+002H)
    0xDD, 0x86, 0x04,           // 0068  ADD A,(IX+004H)
    0xCB, 0x3F,                 // 006B  SRL A
    0xCB, 0x11,                 // 006D  RL C
    0xCB, 0x47,                 // 006F  BIT 0,A
    0x28, 0x01,                 // 0071  JR Z,0074
    0x3D,                       // 0073  DEC A
    0xFD, 0x77, 0x06,           // 0074  LD (IY+006H),A
    0xC9,                       // 0077  RET
};

}  // namespace tolvar::bench
