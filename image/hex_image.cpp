/*
 * Reads Hex object text into memory and writes memory back out as such text. Loading takes two
 * passes: the first parses each line and stages the data bytes, the second copies the staged
 * records to memory in file order. A malformed line ends the load during the first pass, so the
 * machine stays untouched. Wrong checksums and extended-address records only add to the warning.
 * Saving hands either one range or the runs of marked addresses to an ObjectWriter, between its
 * BeginObject and EndObject calls.
 */
#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/hex.h"
#include "common/text.h"
#include "image/images.h"
#include "image/object_writer.h"
#include "image/save_range.h"

namespace tolvar {

namespace {

// A data record read from the file, its bytes held in a staging buffer
// until the whole file has been checked.
struct StagedRecord {
    std::uint16_t address;
    // An offset stays valid when the staging string grows and reallocates; a pointer would not.
    std::uint32_t offset;  // into the staging buffer
    std::uint32_t count;
};

// 1A counts as blank, so end-of-file padding in CP/M style is passed over. An empty line is blank
// too, which lets the caller drop a first character without checking.
bool IsBlankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\x1A'; });
}

void TrimLeadingSpaces(std::string_view& s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
}

// Takes a fixed-width field of `width` characters from the front of `line`.
// Its value is that of its leading hex digits (0 when it has none).
bool TakeField(std::string_view& line, std::size_t width, unsigned& value) {
    TrimLeadingSpaces(line);
    if (line.size() < width) return false;
    // The full width is consumed even when a character is not a hex digit: "1G" yields 1 and "G1"
    // yields 0. Only a line that is too short fails.
    value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const int d = HexDigitValue(line[i]);
        if (d < 0) break;
        value = value * 16 + static_cast<unsigned>(d);
    }
    line.remove_prefix(width);
    return true;
}

// The common case, a run of digit pairs with no spaces: decodes up to `count`
// bytes while the pairs are plain hex digits and returns how many it took.
struct DigitTable {
    // Indexed by the unsigned character code; a negative entry marks a character that is not a hex
    // digit.
    std::int8_t value[256];
    constexpr DigitTable() : value() {
        for (int c = 0; c < 256; ++c) value[c] = static_cast<std::int8_t>(HexDigitValue(static_cast<char>(c)));
    }
};
constexpr DigitTable kDigits;

// Stops before the first pair that is not two hex digits and leaves it in `line`, so the caller
// can go on with TakeField from exactly there. `out` is enlarged for all possible pairs first and
// cut back to those decoded.
unsigned TakePlainBytes(std::string_view& line, unsigned count, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t pairs = std::min<std::size_t>(count, line.size() / 2);
    const std::size_t base = out.size();
    out.resize(base + pairs);
    std::size_t k = 0;
    for (; k < pairs; ++k, p += 2) {
        const int hi = kDigits.value[p[0]];
        const int lo = kDigits.value[p[1]];
        // The OR is negative when either digit is, so one test covers both.
        if ((hi | lo) < 0) break;
        out[base + k] = static_cast<char>((hi << 4) | lo);
    }
    out.resize(base + k);
    line.remove_prefix(k * 2);
    return static_cast<unsigned>(k);
}

}  // namespace

ImageResult LoadHexText(std::string_view text, std::string_view name, Machine& machine,
                        std::bitset<65536>* written) {
    ImageResult result;
    std::vector<StagedRecord> records;
    std::string staged;
    staged.reserve(text.size() / 2);
    std::optional<std::uint16_t> loadAddress;

    // What the file got wrong without failing the load: the first line of
    // each kind and how many lines in all.
    std::size_t badChecksumLine = 0, badChecksums = 0;
    std::size_t extendedLine = 0, extendedRecords = 0;

    std::size_t lineNumber = 0;
    // A UTF-8 byte-order mark (an editor's) is no part of the first record.
    std::string_view unread = SkipByteOrderMark(text);
    for (std::string_view line; TakeLine(unread, line, LineBreaks::CrOrLf);) {
        ++lineNumber;
        if (IsBlankLine(line)) continue;

        // The first character (the colon) is dropped whatever it is.
        line.remove_prefix(1);
        TrimLeadingSpaces(line);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);

        unsigned count = 0, address = 0, type = 0;
        const char* missing = nullptr;
        if (!TakeField(line, 2, count))
            missing = "byte count";
        else if (!TakeField(line, 4, address))
            missing = "address";
        else if (!TakeField(line, 2, type))
            missing = "record type";
        if (missing) {
            result.Error = fmt::format("{}: line {} ends before its {}", name, lineNumber, missing);
            return result;
        }
        // The sum of all record bytes, checksum included, must end in 00. For :02010000ABCD85 it
        // is 02+01+00+00+AB+CD = 17B, and 17B+85 = 200.
        unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
        // `sum` is captured by reference, so the data bytes added after this point are counted
        // when the lambda runs. A missing checksum counts as a wrong one.
        const auto noteChecksum = [&](std::string_view rest) {
            unsigned checksum = 0;
            if (!TakeField(rest, 2, checksum) || ((sum + checksum) & 0xFF) != 0) {
                if (badChecksums++ == 0) badChecksumLine = lineNumber;
            }
        };
        // Every type other than 0 is skipped, type 1 included, so reading goes on past an end
        // record to the last line.
        if (type != 0) {
            if (type == 2 || type == 4) {
                if (extendedRecords++ == 0) extendedLine = lineNumber;
            }
            // Skipped, but its checksum is still checked; a record cut short
            // counts as a wrong checksum, as it loaded before.
            unsigned value = 0;
            bool whole = true;
            for (unsigned k = 0; k < count && whole; ++k) {
                whole = TakeField(line, 2, value);
                sum += value;
            }
            if (whole)
                noteChecksum(line);
            else if (badChecksums++ == 0)
                badChecksumLine = lineNumber;
            continue;
        }
        // The first data record sets the load address, even when it declares no bytes.
        if (!loadAddress) loadAddress = static_cast<std::uint16_t>(address);

        StagedRecord rec{static_cast<std::uint16_t>(address), static_cast<std::uint32_t>(staged.size()), count};
        unsigned k = TakePlainBytes(line, count, staged);
        // Takes over where the fast path stopped, for pairs set apart by spaces or holding other
        // characters.
        for (; k < count; ++k) {
            unsigned value = 0;
            if (!TakeField(line, 2, value)) {
                result.Error = fmt::format("{}: line {} ends before the {} data bytes it declares (after {})", name,
                                           lineNumber, count, k);
                return result;
            }
            staged.push_back(static_cast<char>(value));
        }
        for (std::uint32_t b = 0; b < count; ++b) sum += static_cast<std::uint8_t>(staged[rec.offset + b]);
        noteChecksum(line);
        // Empty records are left out, so the address + count - 1 below cannot fall under the
        // record's address.
        if (count > 0) records.push_back(rec);
    }

    // The inverted start values let the first record replace both. Without records they reach
    // FinishLoad as FFFF and 0.
    unsigned lowest = 0xFFFF, highest = 0;
    // File order matters: where records overlap, the later one wins.
    for (const auto& rec : records) {
        const auto* src = reinterpret_cast<const std::uint8_t*>(staged.data()) + rec.offset;
        const std::uint32_t lastAddress = rec.address + rec.count - 1;
        if (lastAddress <= 0xFFFF) {
            std::copy_n(src, rec.count, machine.Mem.begin() + rec.address);
            lowest = std::min<unsigned>(lowest, rec.address);
            highest = std::max<unsigned>(highest, lastAddress);
        } else {
            // A record running past FFFF wraps: four bytes at FFFE go to FFFE, FFFF, 0000 and
            // 0001. The range is then reported as all of memory.
            for (std::uint32_t k = 0; k < rec.count; ++k)
                machine.Mem[static_cast<std::uint16_t>(rec.address + k)] = src[k];
            lowest = 0;
            highest = 0xFFFF;
        }
        if (written)
            for (std::uint32_t k = 0; k < rec.count; ++k) written->set((rec.address + k) & 0xFFFF);
    }

    const auto more = [](std::size_t n) { return n > 1 ? fmt::format(" and {} more", n - 1) : std::string(); };
    if (badChecksums > 0)
        result.Warning = fmt::format("{}: line {}{}: checksum does not match (loaded as written)", name,
                                     badChecksumLine, more(badChecksums));
    if (extendedRecords > 0)
        result.Warning += fmt::format("{}{}: line {}{}: extended-address record skipped: addresses were read as "
                                      "16-bit and may overlap",
                                      result.Warning.empty() ? "" : "; ", name, extendedLine, more(extendedRecords));

    // The byte count is that of the staged data, so overlapping records count twice.
    FinishLoad(result, machine, static_cast<std::uint32_t>(staged.size()), static_cast<std::uint16_t>(lowest),
               static_cast<std::uint16_t>(highest), loadAddress.value_or(0),
               loadAddress);
    return result;
}

ImageResult LoadHex(const std::filesystem::path& path, Machine& machine) {
    return LoadFile(path, [&](std::string_view text) { return LoadHexText(text, path.string(), machine); });
}

// A reversed range writes no data bytes, but the object is still begun and ended.
std::string HexFileText(const Memory& memory, std::uint16_t start, std::uint16_t end) {
    ObjectWriter writer(ObjectFormat::Hex);
    if (start <= end) writer.ObjectFile.reserve((std::size_t{end} - start + 1) / 16 * 45 + 64);
    writer.BeginObject();
    if (start <= end) writer.WriteObjectBytes(start, memory.data() + start, std::size_t{end} - start + 1);
    writer.EndObject("0000-");
    return std::move(writer.ObjectFile);
}

std::string HexFileText(const Memory& memory, const std::bitset<65536>& which) {
    ObjectWriter writer(ObjectFormat::Hex);
    writer.BeginObject();
    std::size_t a = 0;
    while (a < memory.size()) {
        if (!which[a]) {
            ++a;
            continue;
        }
        // Finds the end of the marked run, exclusive. With 0100-0102 and 0200 marked, the writer
        // gets three bytes at 0100, then one at 0200; unmarked addresses are left out.
        std::size_t run = a;
        while (run < memory.size() && which[run]) ++run;
        writer.WriteObjectBytes(static_cast<std::uint16_t>(a), memory.data() + a, run - a);
        a = run;
    }
    writer.EndObject("0000-");
    // A member is not moved on return by itself, so the explicit move avoids copying the text.
    return std::move(writer.ObjectFile);
}

ImageResult SaveHex(const std::filesystem::path& path, const Memory& memory, std::uint16_t first, std::uint16_t last) {
    return SaveFileBytes(path, HexFileText(memory, first, last));
}

}  // namespace tolvar
