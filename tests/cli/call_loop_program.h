#pragma once
// A small program the run tests share, as a BIN image's bytes from 0100:
// LD B,5 / loop: CALL 0110 / DJNZ loop / HALT; at 0110: LD (0200),A /
// INC A / RET (gaps are NOPs).

#include <string>

namespace tolvar::testing_support {

inline std::string CallLoopProgram() {
    std::string p(0x15, '\0');
    const unsigned char main[] = {0x06, 0x05, 0xCD, 0x10, 0x01, 0x10, 0xFB, 0x76};
    const unsigned char sub[] = {0x32, 0x00, 0x02, 0x3C, 0xC9};
    p.replace(0, sizeof main, reinterpret_cast<const char*>(main), sizeof main);
    p.replace(0x10, sizeof sub, reinterpret_cast<const char*>(sub), sizeof sub);
    return p;
}

}  // namespace tolvar::testing_support
