/*
 * Checks the text or raw bytes that the object writer gathers in ObjectFile. Calls go in a fixed
 * order: begin, any number of code pieces, then end, which writes out the last unfinished HEX
 * record and the end record. Code arrives as hex text, four digits of address followed by byte
 * pairs, or as an address with raw bytes.
 */
#include "image/object_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolvar;

namespace {

using Fmt = ObjectFormat;

// One run of the writer. The name becomes part of the test's name, so it must be unique.
struct WriterCase {
    const char* name;
    Fmt format;
    std::vector<std::string> code;  // WriteObjectCode calls, in order
    std::string endText;
    std::string expected;  // ObjectFile afterwards
};

// Feeds the pieces one at a time to a single writer, so records that span several calls are
// covered.
std::string RunWriter(const WriterCase& c) {
    ObjectWriter w(c.format);
    w.BeginObject();
    for (const auto& t : c.code) w.WriteObjectCode(t);
    w.EndObject(c.endText);
    return w.ObjectFile;
}

// A HEX record closes at 16 bytes, at a jump in address, or past FFFF: three bytes from FFFE give
// two at FFFE and one at 0000. The end text supplies the end record's address, so "*C000" gives
// C000. COM and BIN drop addresses and end text, leaving gaps unfilled. Raw expectations pass a
// length because they can hold a zero byte.
const std::vector<WriterCase> kCases = {
    {"SingleByteRecordIsNotPadded", Fmt::Hex, {"01003E"}, "0000-", ":010100003EC0\r\n:00000001FF\r\n"},
    {"ThreeBytesOneRecord", Fmt::Hex, {"01003E", "010101", "0102C9"}, "0000-",
     ":030100003E01C9F4\r\n:00000001FF\r\n"},
    {"PairsInOneCallAndLowerCase", Fmt::Hex, {"01003e01c9"}, "0000-", ":030100003E01C9F4\r\n:00000001FF\r\n"},
    {"SeventeenBytesGiveTwoRecords", Fmt::Hex, {"00000102030405060708090A0B0C0D0E0F1011"}, "0000-",
     ":100000000102030405060708090A0B0C0D0E0F1068\r\n:0100100011DE\r\n:00000001FF\r\n"},
    {"BreakInAddressesStartsNewRecord", Fmt::Hex, {"01003E01C9", "0200FF"}, "0000-",
     ":030100003E01C9F4\r\n:01020000FFFE\r\n:00000001FF\r\n"},
    {"WrapAtFFFFStartsNewRecordAt0000", Fmt::Hex, {"FFFEAABBCC"}, "0000-",
     ":02FFFE00AABB9C\r\n:01000000CC33\r\n:00000001FF\r\n"},
    {"AddressWithoutBytesWritesNothing", Fmt::Hex, {"0100", "0200"}, "0000-", ":00000001FF\r\n"},
    {"EndRecordWithStartAddress", Fmt::Hex, {}, "*0100", ":00010001FE\r\n"},
    {"EndRecordUsesLastFourCharacters", Fmt::Hex, {"C0003E"}, "*C000", ":01C000003E01\r\n:00C000013F\r\n"},
    {"ComBytesRawNoGapFill", Fmt::Com, {"01003E01", "0300C9"}, "*0100", std::string("\x3E\x01\xC9", 3)},
    {"BinBytesRaw", Fmt::Bin, {"0100000A", "0102ff"}, "", std::string("\x00\x0A\xFF", 3)},
};

class ObjectWriterCases : public ::testing::TestWithParam<WriterCase> {};

TEST_P(ObjectWriterCases, WritesExpectedOutput) { EXPECT_EQ(RunWriter(GetParam()), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Table, ObjectWriterCases, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Forty calls of one byte each must still fill whole records: 16 at 2000, 16 at 2010 and the
// remaining 8 at 2020.
TEST(ObjectWriter, SixteenByteRecordsWithContinuingAddresses) {
    ObjectWriter w(ObjectFormat::Hex);
    w.BeginObject();
    for (unsigned a = 0; a < 40; ++a) {
        std::uint8_t b = static_cast<std::uint8_t>(a);
        w.WriteObjectBytes(static_cast<std::uint16_t>(0x2000 + a), &b, 1);
    }
    w.EndObject("0000-");
    EXPECT_EQ(w.ObjectFile,
              ":10200000000102030405060708090A0B0C0D0E0F58\r\n"
              ":10201000101112131415161718191A1B1C1D1E1F48\r\n"
              ":0820200020212223242526279C\r\n"
              ":00000001FF\r\n");
}

// AA must not appear in the output. The first end writes the BB record and leaves nothing pending,
// so the second adds just another end record.
TEST(ObjectWriter, BeginObjectForgetsPendingRecordAndSecondEndAddsNoDataRecord) {
    ObjectWriter w(ObjectFormat::Hex);
    w.BeginObject();
    w.WriteObjectCode("0100AA");
    w.BeginObject();  // a fresh output: the pending byte is dropped
    w.WriteObjectCode("0101BB");
    w.EndObject("0000-");
    w.EndObject("0000-");
    EXPECT_EQ(w.ObjectFile, ":01010100BB42\r\n:00000001FF\r\n:00000001FF\r\n");
}

}  // namespace
