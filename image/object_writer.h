#pragma once
// The object writer: turns object text (four address digits followed by hex
// byte pairs) into Intel HEX records or raw bytes.
//
// The output collects in `ObjectFile`, a byte buffer; whoever drives the
// writer saves the buffer in one go (WriteFileAtomic), so a failed write
// never leaves half a file behind.
//
// Intel HEX as written here (upper-case digits, every record ends in CR LF):
//
//   :LLAAAA00DD..DDCC   data record: LL = number of data bytes it carries
//                       (01-10 hex), AAAA = address of the first byte,
//                       DD = the bytes, CC = checksum
//   :00SSSS01CC         end record; SSSS = start address, or 0000 in the
//                       plain form ":00000001FF"
//
// CC is the two's complement of the low byte of the sum of every byte after
// the colon. A data record is never padded: it holds at most sixteen bytes
// of consecutive addresses, and a new record begins at every break in the
// addresses, after every sixteenth byte and where the addresses wrap from
// FFFF to 0000.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvar {

// The three object file formats: Intel HEX text, or the raw code bytes of a
// CP/M program (origin 0100) or a BIN file (origin 0000).
enum class ObjectFormat : std::uint8_t { Hex, Com, Bin };

class ObjectWriter {
public:
    ObjectWriter() = default;
    explicit ObjectWriter(ObjectFormat format) : format_(format) {}

    // The output format; Intel HEX unless chosen otherwise. The three
    // questions name the format one at a time.
    void SetFormat(ObjectFormat format) { format_ = format; }
    ObjectFormat Format() const { return format_; }
    bool HexOutput() const { return format_ == ObjectFormat::Hex; }
    bool ComOutput() const { return format_ == ObjectFormat::Com; }
    bool BinOutput() const { return format_ == ObjectFormat::Bin; }

    // Everything written since the caller last emptied it: text lines with
    // CR LF for Intel HEX, raw bytes for the CP/M and BIN formats.
    std::string ObjectFile;

    // Starts an output: forgets any pending record. ObjectFile is kept.
    void BeginObject();
    // One piece of object text: four address digits, then byte pairs. Digits
    // may be in either case; a character that is not a hex digit reads as 0
    // and a lone trailing digit is ignored.
    void WriteObjectCode(std::string_view text);
    // The same as WriteObjectCode for bytes already in binary form.
    void WriteObjectBytes(std::uint16_t address, const std::uint8_t* bytes, std::size_t count);
    // Ends an output. For Intel HEX writes the pending record and the end
    // record: "*" followed by an address (its last four characters) gives the
    // end record with that start address, any other text the plain one.
    void EndObject(std::string_view text);

private:
    void AddHexBytes(std::uint32_t address, std::string_view text);
    void AddHexByte(std::uint32_t address, std::uint8_t value);
    void FlushHexRecord();
    void WriteHexEnd(std::string_view text);
    void WriteRawBytes(std::string_view text);

    ObjectFormat format_ = ObjectFormat::Hex;

    // The pending data record: ":" then two placeholder length digits, the
    // address, "00" and the data digits; the length and checksum are filled
    // in when it is written.
    std::string HexLine;
    std::int32_t HexNextAddress = 0x10000;  // no 16-bit address equals it
    bool HexRecordOpen = false;
    std::int16_t HexByteCount = 0;
    unsigned HexSum = 0;  // address bytes and data bytes of the pending record
};

}  // namespace tolvar
