// tolvar-cli disasm IMAGE [--from ADDR] [--to ADDR] [-o FILE] [--raw ADDR]
//
// The image's disassembly in the "Save Source" file format (30-column
// statements, ";" and the address and bytes, CR LF), to FILE or to standard
// output. The range defaults to the image's extent.
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "cli/cli.h"
#include "cli/image_arg.h"
#include "common/file_io.h"
#include "disasm/source_export.h"

namespace tolvar::cli {

namespace {

struct DisasmOptions {
    std::string image;
    std::string from, to, output, raw;
};

int RunDisasm(const DisasmOptions& opt, Io& io) {
    std::optional<std::uint16_t> from, to, raw;
    std::string error;
    if (!ReadHexAddressOption(opt.from, "--from", from, error) || !ReadHexAddressOption(opt.to, "--to", to, error) ||
        !ReadHexAddressOption(opt.raw, "--raw", raw, error)) {
        io.err << "tolvar-cli disasm: " << error << '\n';
        return kExitUsage;
    }

    // A source written over the image it came from would lose the program.
    if (!opt.output.empty() && SameFile(opt.output, opt.image)) {
        io.err << fmt::format("tolvar-cli disasm: {}: the output would overwrite the image\n", opt.output);
        return kExitUsage;
    }

    auto machine = std::make_unique<Machine>();
    AnnotationTable table;
    LoadedImage loaded;
    if (!LoadImageArg(opt.image, raw, *machine, table, loaded, error)) {
        io.err << "tolvar-cli disasm: " << error << '\n';
        return kExitUsage;
    }
    if (!loaded.warning.empty()) io.err << "tolvar-cli disasm: warning: " << loaded.warning << '\n';

    // An empty image without a range has nothing to show.
    const bool nothing = loaded.empty && !from && !to;
    const std::uint16_t first = from.value_or(loaded.first), last = to.value_or(loaded.last);
    Disassembler engine(machine->Mem, table);
    // A silent first pass names every address the range refers to, so that
    // labels defined above their first reference show too and the source
    // assembles again.
    if (!nothing) NameReferencedAddresses(engine, first, last);

    if (opt.output.empty()) {
        if (!nothing)
            RenderSourceChunks(engine, first, last, [&](std::string_view piece) {
                io.out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            });
        io.out.flush();
        if (!io.out) {
            io.err << "tolvar-cli disasm: standard output: write failed\n";
            return kExitUsage;
        }
        return kExitOk;
    }
    const bool written = WriteFileAtomic(
        opt.output,
        [&](const PieceWriter& write) {
            if (!nothing) RenderSourceChunks(engine, first, last, write);
        },
        error);
    if (!written) {
        io.err << "tolvar-cli disasm: " << error << '\n';
        return kExitUsage;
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
    cmd->callback([opt, &run]() { run = [opt](Io& io) { return RunDisasm(*opt, io); }; });
}

}  // namespace

TOLVAR_CLI_COMMAND(2, "disasm", SetupDisasm);

}  // namespace tolvar::cli
