// tolvar-cli convert INPUT OUTPUT [--from ADDR] [--to ADDR] [--raw ADDR]
//
// Loads any image and saves it in the format the output's extension names.
// The range defaults to the extent the input loaded; a CP/M image always
// starts at 0100. Intel HEX to Intel HEX without a range keeps exactly the
// addresses the input held, gaps included.

#include <bitset>
#include <memory>

#include <fmt/format.h>

#include "cli/cli.h"
#include "cli/command_files.h"
#include "cli/image_arg.h"
#include "common/file_io.h"
#include "common/hex.h"
#include "image/images.h"
#include "workbench/box_texts.h"

namespace tolvar::cli {

namespace {

struct ConvertOptions {
    std::string input;
    std::string output;
    std::string from;
    std::string to;
    std::string raw;
};

// Unknown leaves the switch for the general word at the end.
const char* KindName(ImageKind kind) {
    switch (kind) {
        case ImageKind::Bin: return "BIN image";
        case ImageKind::Cpm: return "CP/M image";
        case ImageKind::Hex: return "Intel HEX file";
        case ImageKind::Unknown: break;
    }
    return "image";
}

// Returns the exit status, so that a caller can report and leave in one statement.
int Fail(Io& io, const std::string& message) {
    io.err << "tolvar-cli convert: " << message << '\n';
    return kExitUsage;
}

// Checks the options and paths, loads the input into memory, settles the range and builds the
// whole output before writing any of it. A refusal at any earlier step therefore leaves an
// existing output file as it was.
int RunConvert(const ConvertOptions& o, Io& io) {
    const auto addresses = ReadAddressOptions({{o.from, "--from"}, {o.to, "--to"}, {o.raw, "--raw"}});
    if (!addresses.Ok) return Fail(io, addresses.Error);
    // The values come in the order the options are listed above; each is empty when its option was
    // not given.
    const auto [from, to, raw] = addresses.Value;

    const CommandFile output{"OUTPUT", "output", o.output, true};
    if (const Result apart = CheckOutputsApart({{"INPUT", "input", o.input, false}, output}); !apart.Ok)
        return Fail(io, apart.Error);

    const ImageKind outKind = ImageKindOf(o.output);
    if (outKind == ImageKind::Unknown)
        return Fail(io, fmt::format("{}: unknown output type \"{}\": name it .bin, .com or .hex", o.output,
                                    std::filesystem::path(o.output).extension().string()));
    // --from 0100 is accepted, since it agrees with the format; another start is refused rather
    // than ignored.
    if (outKind == ImageKind::Cpm && from && *from != 0x0100)
        return Fail(io, fmt::format("--from {} does not apply: a CP/M image always starts at 0100", Hex4(*from)));

    // A fresh machine, so a CP/M image loads as its bytes at 0100.
    auto machine = std::make_unique<Machine>();
    LoadImageResult loaded;
    std::bitset<65536> held;
    // --raw overrides the extension: with --raw 8000, even a file named .hex is taken as plain
    // bytes from 8000.
    const ImageKind inKind = raw ? ImageKind::Unknown : ImageKindOf(o.input);
    // Either end of a range turns this off; the save then covers every address in the range,
    // including those the input never held.
    const bool keepHexGaps = inKind == ImageKind::Hex && outKind == ImageKind::Hex && !from && !to;
    if (inKind == ImageKind::Hex || inKind == ImageKind::Bin) {
        ImageResult r;
        if (inKind == ImageKind::Bin) {
            r = LoadBin(o.input, *machine);
        } else {
            // Read as text first, so that LoadHexText can also mark in held the addresses the
            // input filled.
            const TextResult read = ReadWholeFile(o.input);
            if (!read.Ok) return Fail(io, read.Error);
            r = LoadHexText(read.Text, o.input, *machine, &held);
        }
        if (!r.Ok) return Fail(io, r.Error);
        loaded.Ok = true;
        // For a BIN image with extra bytes, the header warning takes the place of the loader's
        // own.
        loaded.Warning = r.BinExtraBytes != 0 ? BinHeaderWarningText(o.input, r) : r.Warning;
        loaded.Empty = r.BytesStored == 0;
        loaded.First = r.First;
        loaded.Last = r.Last;
    } else if (raw) {
        loaded = LoadRawImage(o.input, *raw, *machine);
        if (!loaded.Ok) return Fail(io, loaded.Error);
    } else {
        // A CP/M image (refused when too large for 0100-FFFF) or an
        // unknown type, which LoadImageArg names.
        AnnotationTable unused;
        loaded = LoadImageArg(o.input, raw, *machine, unused);
        if (!loaded.Ok) return Fail(io, loaded.Error);
    }

    if (!loaded.Warning.empty()) io.err << "tolvar-cli convert: warning: " << loaded.Warning << '\n';
    // An empty input has no extent to supply a missing end, so the range must be given in full.
    // For CP/M that is --to alone, because its start is fixed.
    if (loaded.Empty && (outKind == ImageKind::Cpm ? !to : !(from && to)))
        return Fail(io, fmt::format("{}: holds no bytes to convert; give {} to save a range anyway", o.input,
                                    outKind == ImageKind::Cpm ? "--to" : "--from and --to"));

    // A given end replaces only its own default: an input at 0200-02FF with --to 0300 saves
    // 0200-0300 to a .bin, 257 bytes.
    std::uint16_t start = outKind == ImageKind::Cpm ? 0x0100 : from.value_or(loaded.First);
    std::uint16_t end = to.value_or(loaded.Last);
    // Only the default range is refused here. An input at 0080-01FF stops, but with --to 01FF it
    // is saved from 0100 on, without the lower bytes.
    if (outKind == ImageKind::Cpm && !loaded.Empty && !to && loaded.First < 0x0100)
        return Fail(io, fmt::format("{}: holds bytes at {}-00FF, below 0100 where a CP/M image begins; they would be "
                                    "lost (convert to .bin or .hex instead)",
                                    o.input, Hex4(loaded.First)));
    // Equal ends are a range of one byte. This also catches a CP/M --to below 0100, and a --from
    // above the last address loaded when --to is left out. The byte count below relies on this
    // order.
    if (start > end)
        return Fail(io, fmt::format("the range {}-{} is empty: its start lies above its end", Hex4(start), Hex4(end)));

    std::string data;
    switch (outKind) {
        case ImageKind::Hex:
            data = keepHexGaps ? HexFileText(machine->Mem, held) : HexFileText(machine->Mem, start, end);
            break;
        case ImageKind::Bin: data = BinFileBytes(machine->Mem, start, end); break;
        case ImageKind::Cpm: data = CpmFileBytes(machine->Mem, end); break;
        case ImageKind::Unknown: break;
    }
    if (const Result written = WriteFileAtomic(o.output, data); !written.Ok) return Fail(io, written.Error);

    // With gaps kept, only the held addresses count: bytes at 0100-010F and 0200-020F are reported
    // as 0100-020F, 32 bytes. Otherwise the full range 0000-FFFF gives 65536, which a 16-bit
    // number could not hold.
    const std::size_t count = keepHexGaps ? held.count() : std::size_t{end} - start + 1;
    io.out << fmt::format("{}: {} {}-{}, {} bytes\n", o.output, KindName(outKind), Hex4(start), Hex4(end), count);
    // Flushed so that a write error shows while it can still be reported; by then the output file
    // is already written, and the message says so.
    io.out.flush();
    if (!io.out) return Fail(io, WithFilesWritten("standard output: write failed", {&output}, {}));
    return kExitOk;
}

void SetupConvert(CLI::App& app, std::function<int(Io&)>& run) {
    // Shared, because the parser fills these strings after this function has returned and the
    // stored run reads them later still.
    auto opts = std::make_shared<ConvertOptions>();
    CLI::App* sub = app.add_subcommand("convert", "Convert a program image between .hex, .bin and .com");
    sub->add_option("INPUT", opts->input, "Image to read (.hex, .bin, .com, or raw bytes with --raw)")->required();
    sub->add_option("OUTPUT", opts->output, "Image to write; its extension (.hex, .bin, .com) names the format")
        ->required();
    sub->add_option("--from", opts->from, "First address to save (default: the lowest address loaded)")
        ->type_name("ADDR");
    sub->add_option("--to", opts->to, "Last address to save (default: the highest address loaded)")
        ->type_name("ADDR");
    sub->add_option("--raw", opts->raw, "Read INPUT as raw bytes loaded at ADDR")->type_name("ADDR");
    // The callback only stores the work; RunCli calls it once the parse has succeeded, so a usage
    // mistake converts nothing.
    sub->callback([&run, opts] { run = [opts](Io& io) { return RunConvert(*opts, io); }; });
}

}  // namespace

TOLVAR_CLI_COMMAND(4, "convert", SetupConvert);

}  // namespace tolvar::cli
