// tolvar-cli disasm IMAGE [--from ADDR] [--to ADDR] [-o FILE] [--raw ADDR]
//                   [--annotations FILE]... [--symbols FILE]... [--save-annotations FILE] [--chip]
//
// The image's disassembly as a source that assembles back to the same bytes
// (see workbench/assembly_export.h: the "Save Source" columns, with an ORG,
// EQU lines and DB where a statement would not reassemble), to FILE or to
// standard output. The range defaults to the image's extent. Annotation
// files are applied in order (later files win), then symbol files;
// --save-annotations writes the table the run ended with, generated names
// included. --chip shows the lines as the Z80 chip runs them (signed
// displacements, the undocumented instructions), for asm --chip.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/cli.h"
#include "cli/command_files.h"
#include "cli/image_arg.h"
#include "common/file_io.h"
#include "disasm/annotation_file.h"
#include "workbench/assembly_export.h"

namespace tolvar::cli {

namespace {

struct DisasmOptions {
    std::string image;
    std::string from, to, output, raw;
    std::vector<std::string> annotations, symbols;
    std::string saveAnnotations;
    bool chip = false;
};

int RunDisasm(const DisasmOptions& opt, Io& io) {
    const auto addresses = ReadAddressOptions({{opt.from, "--from"}, {opt.to, "--to"}, {opt.raw, "--raw"}});
    if (!addresses.Ok) {
        io.err << "tolvar-cli disasm: " << addresses.Error << '\n';
        return kExitUsage;
    }
    const auto [from, to, raw] = addresses.Value;
    if (from && to && *from > *to) {
        io.err << fmt::format("tolvar-cli disasm: --from {:04X} is above --to {:04X}\n", *from, *to);
        return kExitUsage;
    }

    // Nothing is written over a file the command reads, nor one output
    // over the other: the outputs last, in the order they are written.
    std::vector<CommandFile> files{{"IMAGE", "image", opt.image, false}};
    for (const std::string& file : opt.annotations) files.push_back({"--annotations", "annotation file", file, false});
    for (const std::string& file : opt.symbols) files.push_back({"--symbols", "symbol file", file, false});
    const CommandFile source{"-o", "disassembly", opt.output, true};
    const CommandFile saved{"--save-annotations", "new annotation file", opt.saveAnnotations, true};
    files.push_back(source);
    files.push_back(saved);
    if (const Result apart = CheckOutputsApart(files); !apart.Ok) {
        io.err << "tolvar-cli disasm: " << apart.Error << '\n';
        return kExitUsage;
    }
    // A failed write says what was written before it and what was not.
    const auto failed = [&](const std::string& message, const std::vector<const CommandFile*>& written,
                            const std::vector<const CommandFile*>& notWritten) {
        io.err << "tolvar-cli disasm: " << WithFilesWritten(message, written, notWritten) << '\n';
        return kExitUsage;
    };
    std::vector<const CommandFile*> notSaved;
    if (!opt.saveAnnotations.empty()) notSaved.push_back(&saved);

    auto machine = std::make_unique<Machine>();
    AnnotationTable table;
    const LoadImageResult loaded = LoadImageArg(opt.image, raw, *machine, table);
    if (!loaded.Ok) {
        io.err << "tolvar-cli disasm: " << loaded.Error << '\n';
        return kExitUsage;
    }
    if (!loaded.Warning.empty()) io.err << "tolvar-cli disasm: warning: " << loaded.Warning << '\n';

    for (const std::string& file : opt.annotations) {
        if (const Result merged = LoadAnnotationFile(file, table, AnnotationLoad::Merge); !merged.Ok) {
            io.err << "tolvar-cli disasm: " << merged.Error << '\n';
            return kExitUsage;
        }
    }
    if (const Result named = LoadSymbolFiles(opt.symbols, table, io.err, "tolvar-cli disasm: "); !named.Ok) {
        io.err << "tolvar-cli disasm: " << named.Error << '\n';
        return kExitUsage;
    }

    // An empty image without a range has nothing to show.
    const bool nothing = loaded.Empty && !from && !to;
    const std::uint16_t first = from.value_or(loaded.First), last = to.value_or(loaded.Last);

    if (opt.output.empty()) {
        if (!nothing)
            RenderAssemblySource(
                machine->Mem, table, first, last,
                [&](std::string_view piece) {
                    io.out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                },
                ReassemblyCheck::FormTable, opt.chip);
        io.out.flush();
        if (!io.out) return failed("standard output: write failed", {}, notSaved);
    } else {
        const Result written = WriteFileAtomic(opt.output, [&](const PieceWriter& write) {
            if (!nothing) RenderAssemblySource(machine->Mem, table, first, last, write, ReassemblyCheck::FormTable, opt.chip);
        });
        if (!written.Ok) return failed(written.Error, {}, notSaved);
    }
    if (!opt.saveAnnotations.empty()) {
        if (const Result save = SaveAnnotationFile(opt.saveAnnotations, table); !save.Ok) {
            std::vector<const CommandFile*> written;
            if (!opt.output.empty()) written.push_back(&source);
            return failed(save.Error, written, notSaved);
        }
    }
    return kExitOk;
}

void SetupDisasm(CLI::App& app, std::function<int(Io&)>& run) {
    auto opt = std::make_shared<DisasmOptions>();
    CLI::App* cmd = app.add_subcommand(
        "disasm", "Disassemble an image (.bin, .com, .hex, or raw with --raw) as assembly source");
    cmd->add_option("IMAGE", opt->image, "Image file to disassemble")->required();
    cmd->add_option("--from", opt->from, "First address, hex (default: the image's first address)")
        ->option_text("ADDR");
    cmd->add_option("--to", opt->to, "Last address, hex (default: the image's last address)")
        ->option_text("ADDR");
    cmd->add_option("-o,--output", opt->output, "Write the source to FILE instead of standard output")
        ->option_text("FILE");
    cmd->add_option("--raw", opt->raw, "Load the file as raw bytes at this hex address")
        ->option_text("ADDR");
    cmd->add_option("--annotations", opt->annotations,
                    "Annotation file of control codes and names (repeatable; later files win)")
        ->option_text("FILE");
    cmd->add_option("--symbols", opt->symbols,
                    "Symbol file (NAME EQU value lines, or a listing's Symbol Table) naming addresses (repeatable)")
        ->option_text("FILE");
    cmd->add_option("--save-annotations", opt->saveAnnotations,
                    "Write the annotation table the run ended with, generated names included")
        ->option_text("FILE");
    cmd->add_flag("--chip", opt->chip,
                  "Disassemble as the Z80 chip runs: signed displacements, undocumented instructions (for asm --chip)");
    cmd->callback([opt, &run]() { run = [opt](Io& io) { return RunDisasm(*opt, io); }; });
}

}  // namespace

TOLVAR_CLI_COMMAND(2, "disasm", SetupDisasm);

}  // namespace tolvar::cli
