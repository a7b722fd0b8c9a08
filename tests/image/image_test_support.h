#pragma once
// Shared by the image tests: a scratch folder per test and a machine filled
// with a recognisable pattern, so a test can show that nothing changed.

#include <gtest/gtest.h>

#include "core/machine.h"
#include "disasm/annotation.h"
#include "tests/support/temp_dir.h"

namespace tolvar::testing_support {

class ImageTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        for (std::size_t a = 0; a < machine_.Mem.size(); ++a)
            machine_.Mem[a] = static_cast<std::uint8_t>((a * 7 + (a >> 8)) & 0xFF);
        machine_.State.PC = 0x1234;
        annotations_.SetCode(0x4000, ControlCode::CodeByte);
        annotations_.SetName(0x4000, "KEEP");
        annotations_.DisasmEnd = 0x5000;
    }
    // The pattern, PC and annotation set up above are all still in place.
    void ExpectUnchanged() const {
        Machine fresh;
        for (std::size_t a = 0; a < fresh.Mem.size(); ++a)
            fresh.Mem[a] = static_cast<std::uint8_t>((a * 7 + (a >> 8)) & 0xFF);
        EXPECT_TRUE(fresh.Mem == machine_.Mem) << "memory changed";
        EXPECT_EQ(machine_.State.PC, 0x1234);
        EXPECT_EQ(annotations_.Name(0x4000), "KEEP");
        EXPECT_EQ(annotations_.Code(0x4000), ControlCode::CodeByte);
    }

    Machine machine_;
    AnnotationTable annotations_;
};

}  // namespace tolvar::testing_support
