// tolvar-cli asm SOURCE [--format hex|com|bin] [-o OBJECT] [-l LISTING]
//
// The window's "Assemble File", headless: two passes, the listing file and
// the object file (origin 0100 for com, 0000 otherwise). Default names are
// derived as the "Source File" button derives them: the source path without
// its last four characters, then ".LST", ".HEX" or ".com"; ".bin" for bin.
// --sym FILE also writes the symbol table as "NAME: EQU 0FFFFH" lines.
// --chip also accepts the undocumented instructions (Assembler::Chip).
// Every "### " message goes to standard error as SOURCE:LINE: message.

#include <memory>

#include <fmt/format.h>

#include "asm/file_assembly.h"
#include "asm/symbol_file_writer.h"
#include "workbench/assembly_names.h"
#include "workbench/box_texts.h"
#include "cli/cli.h"
#include "cli/command_files.h"

namespace tolvar::cli {

namespace {

struct AsmOptions {
    std::string source;
    std::string format = "hex";
    std::string object;
    std::string listing;
    std::string symbols;
    bool chip = false;
};

int RunAsm(const AsmOptions& o, Io& io) {
    const ObjectFormat format = o.format == "com" ? ObjectFormat::Com
                                : o.format == "bin" ? ObjectFormat::Bin
                                                    : ObjectFormat::Hex;
    const DerivedFileNames derived = DeriveAssemblyFileNames(o.source, format);

    FileAssemblyRequest request;
    request.SourcePath = o.source;
    request.ListingPath = o.listing.empty() ? derived.ListingPath : o.listing;
    request.ObjectPath = !o.object.empty()      ? o.object
                         : derived.ObjectPath ? *derived.ObjectPath
                                              : DerivedFileName(o.source, ".bin");
    request.Format = format;
    request.MaxSourceBytes = kMaxCliSourceBytes;

    // No output over the source or over another output, default names
    // included; the outputs in the order they are written.
    const CommandFile listing{o.listing.empty() ? "-l (default)" : "-l", "listing", request.ListingPath, true};
    const CommandFile object{o.object.empty() ? "-o (default)" : "-o", "object file", request.ObjectPath, true};
    const CommandFile symbols{"--sym", "symbol file", o.symbols, true};
    if (const Result apart = CheckOutputsApart({{"SOURCE", "source", o.source, false}, listing, object, symbols});
        !apart.Ok) {
        io.err << "tolvar-cli asm: " << apart.Error << '\n';
        return kExitUsage;
    }
    // A failed write says what was written before it and what was not
    // (the symbol file only when --sym asked for one).
    const auto failed = [&](const std::string& message, std::vector<const CommandFile*> written,
                            std::vector<const CommandFile*> notWritten) {
        if (o.symbols.empty()) {
            std::erase(written, &symbols);
            std::erase(notWritten, &symbols);
        }
        io.err << "tolvar-cli asm: " << WithFilesWritten(message, written, notWritten) << '\n';
        return kExitUsage;
    };

    // Only the files are made: no machine receives the code.
    auto assembler = std::make_unique<Assembler>();
    assembler->Chip = o.chip;
    ObjectWriter writer(format);
    const FileAssemblyResult r = AssembleFile(*assembler, writer, request);

    std::string errors;
    for (const AssemblyMessage& m : r.Messages)
        fmt::format_to(std::back_inserter(errors), "{}:{}: {}\n", o.source, m.LineNumber, QuoteAssemblyMessage(m.Text));
    io.err << errors;
    // The assembly's own message says when the listing was written before
    // the object file failed.
    if (!r.Ok) {
        std::vector<const CommandFile*> notWritten;
        if (r.ListingWritten) notWritten.push_back(&symbols);
        return failed(AssemblyStatusText(r), {}, notWritten);
    }
    if (!o.symbols.empty()) {
        const SymbolWriteResult written = WriteSymbolFile(o.symbols, assembler->Symbols);
        if (!written.Ok) return failed(written.Error, {&listing, &object}, {&symbols});
        for (const std::string& s : written.Warnings) io.err << "tolvar-cli asm: warning: " << s << '\n';
    }
    io.out << fmt::format("{}: {}, {} error{}\n", o.source, AssemblyStatusText(r), r.ErrorCount, r.ErrorCount == 1 ? "" : "s");
    io.out << fmt::format("listing: {}\nobject:  {}\n", request.ListingPath.string(), request.ObjectPath.string());
    if (!o.symbols.empty()) io.out << "symbols: " << o.symbols << '\n';
    if (r.StartAddress) io.out << "start:   " << AddressBoxText(*r.StartAddress) << '\n';
    io.out.flush();
    if (!io.out) return failed("standard output: write failed", {&listing, &object, &symbols}, {});
    return r.ErrorCount ? kExitAsmErrors : kExitOk;
}

void SetupAsm(CLI::App& app, std::function<int(Io&)>& run) {
    auto opts = std::make_shared<AsmOptions>();
    CLI::App* sub = app.add_subcommand("asm", "Assemble a Z80 source file into a listing and an object file");
    sub->add_option("SOURCE", opts->source, "Assembly source (.z80, .asm)")->required();
    sub->add_option("--format,-f", opts->format, "Object format: hex (Intel HEX, origin 0000), com (CP/M, origin 0100) "
                                                 "or bin (raw bytes, origin 0000, without the BIN image's header: "
                                                 "read it back with --raw ADDR)")
        ->transform(CLI::IsMember({"hex", "com", "bin"}, CLI::ignore_case))
        ->capture_default_str();
    sub->add_option("-o,--object", opts->object, "Object file (default: SOURCE without its extension + .HEX/.com/.bin)");
    sub->add_option("-l,--listing", opts->listing, "Listing file (default: SOURCE without its extension + .LST)");
    sub->add_option("--sym", opts->symbols, "Also write the symbols as NAME: EQU 0FFFFH lines to FILE")
        ->option_text("FILE");
    sub->add_flag("--chip", opts->chip,
                  "Also accept the Z80 chip's undocumented instructions (IXH, SLL, IN F,(C)...), as disasm --chip writes them");
    sub->footer("Exit status: 0 clean, 1 when the listing holds \"### \" messages, 2 when a file cannot be read "
                "or written.");
    sub->callback([&run, opts] { run = [opts](Io& io) { return RunAsm(*opts, io); }; });
}

}  // namespace

TOLVAR_CLI_COMMAND(3, "asm", SetupAsm);

}  // namespace tolvar::cli
