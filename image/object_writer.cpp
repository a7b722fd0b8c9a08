/*
 * Gathers object code into ObjectFile, as Intel HEX records or as plain bytes in call order. An
 * output runs from BeginObject through the writes to EndObject. In HEX mode text and binary input
 * both come down to AddHexByte, which grows one pending record in HexLine and has FlushHexRecord
 * write it out before starting another; EndObject flushes the last one and adds the end record.
 * The raw formats bypass that state and ignore addresses.
 */
#include "image/object_writer.h"

#include "common/hex.h"

namespace tolvar {

namespace {

// Value of the leading hex digits of `text`, 0 when there are none.
unsigned LeadingHexValue(std::string_view text) {
    unsigned v = 0;
    for (char c : text) {
        const int d = HexDigitValue(c);
        if (d < 0) break;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return v;
}

// A bad digit does not end the reading as it does in LeadingHexValue: it counts as 0 in its own
// half, so 'G','5' gives 05.
std::uint8_t PairValue(char hi, char lo) {
    const int h = HexDigitValue(hi);
    const int l = HexDigitValue(lo);
    return static_cast<std::uint8_t>(((h < 0 ? 0 : h) << 4) | (l < 0 ? 0 : l));
}

std::string_view AddressPart(std::string_view text) { return text.substr(0, 4); }
// substr throws when its start lies past the end, so text shorter than the address needs the size
// check.
std::string_view BytesPart(std::string_view text) { return text.size() > 4 ? text.substr(4) : std::string_view{}; }

}  // namespace

void ObjectWriter::BeginObject() {
    if (!HexOutput()) return;
    HexLine.clear();
    HexRecordOpen = false;
    HexNextAddress = 0x10000;
    HexByteCount = 0;
    HexSum = 0;
}

void ObjectWriter::WriteObjectCode(std::string_view text) {
    const std::uint32_t address = LeadingHexValue(AddressPart(text)) & 0xFFFF;
    const std::string_view rest = BytesPart(text);
    if (HexOutput())
        AddHexBytes(address, rest);
    else
        WriteRawBytes(rest);
}

void ObjectWriter::WriteObjectBytes(std::uint16_t address, const std::uint8_t* bytes, std::size_t count) {
    if (HexOutput()) {
        std::uint32_t a = address;
        for (std::size_t k = 0; k < count; ++k, a = (a + 1) & 0xFFFF) AddHexByte(a, bytes[k]);
    } else {
        ObjectFile.append(reinterpret_cast<const char*>(bytes), count);
    }
}

void ObjectWriter::EndObject(std::string_view text) {
    if (HexOutput()) WriteHexEnd(text);
}

void ObjectWriter::AddHexBytes(std::uint32_t address, std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        AddHexByte(address, PairValue(text[i], text[i + 1]));
        address = (address + 1) & 0xFFFF;
    }
}

void ObjectWriter::AddHexByte(std::uint32_t address, std::uint8_t value) {
    // After FFFF the expected address is 10000, which no masked address equals, so a wrap to 0000
    // starts a new record. The empty test covers a line that was already flushed.
    if (static_cast<std::int32_t>(address) != HexNextAddress || HexByteCount > 15 || HexLine.empty()) {
        if (HexRecordOpen) FlushHexRecord();
        HexRecordOpen = true;
        HexByteCount = 0;
        HexNextAddress = static_cast<std::int32_t>(address);
        HexLine.assign(":00");
        AppendHex4(HexLine, address);
        HexLine.append("00");
        HexSum = (address >> 8) + (address & 0xFF);
    }
    AppendHex2(HexLine, value);
    HexSum += value;
    ++HexNextAddress;
    ++HexByteCount;
}

void ObjectWriter::FlushHexRecord() {
    if (HexLine.empty()) return;
    const auto count = static_cast<unsigned>(HexByteCount);
    HexLine[1] = kHexDigits[(count >> 4) & 0xF];
    HexLine[2] = kHexDigits[count & 0xF];
    ObjectFile += HexLine;
    // The length joins the sum only here, once it is final. Bytes 3E 05 at 0100 sum to 44, the
    // count 2 makes 46, and the checksum is BA. The outer mask turns 100 into 00.
    AppendHex2(ObjectFile, (0x100 - ((HexSum + count) & 0xFF)) & 0xFF);
    ObjectFile += "\r\n";
    HexLine.clear();
}

void ObjectWriter::WriteHexEnd(std::string_view text) {
    if (HexRecordOpen) FlushHexRecord();
    if (!text.empty() && text.front() == '*') {
        std::string_view tail = text.substr(1);
        if (tail.size() > 4) tail = tail.substr(tail.size() - 4);
        const unsigned start = LeadingHexValue(tail) & 0xFFFF;
        ObjectFile += ":00";
        AppendHex4(ObjectFile, start);
        ObjectFile += "01";
        // The added 1 is the record type: "*0100" sums to 02 and gives :00010001FE.
        AppendHex2(ObjectFile, (0x100 - (((start >> 8) + (start & 0xFF) + 1) & 0xFF)) & 0xFF);
        ObjectFile += "\r\n";
    } else {
        ObjectFile += ":00000001FF\r\n";
    }
}

void ObjectWriter::WriteRawBytes(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        ObjectFile.push_back(static_cast<char>(PairValue(text[i], text[i + 1])));
}

}  // namespace tolvar
