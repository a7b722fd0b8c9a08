#pragma once
// The object writer: turns object text (four address digits followed by hex
// byte pairs) into Intel HEX records or raw bytes.
//
// The output collects in `ObjectFile`, a byte buffer; whoever drives the
// writer saves the buffer in one go (WriteFileAtomic), so a failed write
// never leaves half a file behind.

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvar {

class ObjectWriter {
public:
    // Output selection, tested in this order; with none set nothing is written.
    bool HexOutput = false;
    bool ComOutput = false;
    bool BinOutput = false;

    // Everything written since the caller last emptied it: text lines with
    // CR LF for Intel HEX, raw bytes for the CP/M and BIN formats.
    std::string ObjectFile;

    void BeginObject();
    void WriteObjectCode(std::string_view text);
    void EndObject(std::string_view text);

private:
    void AddHexBytes(std::uint32_t address, std::string_view text);
    void AddHexByte(std::uint32_t address, std::string_view pair);
    void FlushHexRecord();
    void WriteHexEnd(std::string_view text);
    void WriteComBytes(std::string_view text);
    void WriteBinBytes(std::string_view text);

    std::string HexLine;
    std::int32_t HexNextAddress = 0x10000;
    bool HexRecordOpen = false;
    std::int16_t HexByteCount = 0;
};

}  // namespace tolvar
