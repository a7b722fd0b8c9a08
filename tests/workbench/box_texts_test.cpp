/*
 * Checks the texts of the workbench's boxes: the start address after a load, the outcome of an
 * assembly, and addresses read from and written as hex digits.
 */
#include <gtest/gtest.h>

#include "workbench/box_texts.h"

namespace tolvar {
namespace {

TEST(BoxTexts, LoadStartAndAssemblyStatus) {
    ImageResult load;
    EXPECT_EQ(StartBoxText(load), "");  // a HEX file with no data record
    load.ViewStart = 0x0A00;
    EXPECT_EQ(StartBoxText(load), "0A00");

    FileAssemblyResult assembly;
    assembly.Error = "PROG.Z80 does not exist";
    EXPECT_EQ(AssemblyStatusText(assembly), "Assembly Failed - PROG.Z80 does not exist");
    assembly.Ok = true;
    assembly.Error.clear();
    EXPECT_EQ(AssemblyStatusText(assembly), "Assembly Complete");
}

TEST(BoxTexts, ImmediateAddressBox) {
    EXPECT_EQ(ReadImmediateAddressBox("1a"), std::optional<std::uint16_t>(0x001A));
    EXPECT_EQ(ReadImmediateAddressBox("FFFF"), std::optional<std::uint16_t>(0xFFFF));
    // Empty text, a fifth digit and a letter outside A to F each give no value, not 0 or a
    // shortened address.
    for (const char* none : {"", "12345", "G1"}) EXPECT_FALSE(ReadImmediateAddressBox(none).has_value()) << none;
    EXPECT_EQ(AddressBoxText(0x00ff), "00FF");
}

}  // namespace
}  // namespace tolvar
