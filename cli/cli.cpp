#include "cli/cli.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "common/message_quote.h"

namespace tolvar::cli {

namespace {
// The longest parser message printed; its words and two quoted arguments fit.
constexpr std::size_t kParserMessageChars = 4 * kQuoteChars;

std::vector<CommandSpec>& Registry() {
    static std::vector<CommandSpec> specs;
    return specs;
}

// An argument before any "--" that begins with '-' but names no option of
// `command`: most likely a file name, taken for an option.
bool HasDashedFileName(const std::vector<std::string>& args, const CLI::App* command) {
    if (command == nullptr) return false;
    for (std::size_t k = 1; k < args.size() && args[k] != "--"; ++k) {
        const std::string& a = args[k];
        if (a.size() < 2 || a[0] != '-') continue;
        const std::string name = a.substr(0, a.find('='));
        if (command->get_option_no_throw(name) == nullptr && name != "-h" && name != "--help") return true;
    }
    return false;
}

// Every option of `command` takes exactly one value each time it is given
// (a repeatable one collects them): the words after it are arguments, and
// "--" ends the options after any option. An empty value is refused, since
// it would read as the option left out.
void OneValueEach(CLI::App& command) {
    static const CLI::Validator notEmpty(
        [](const std::string& value) {
            return value.empty() ? std::string("the value is empty; give one, or leave the option out")
                                 : std::string();
        },
        "");
    for (CLI::Option* option :
         command.get_options([](CLI::Option* o) { return !o->get_positional() && o->get_type_size_max() > 0; })) {
        option->allow_extra_args(false);
        option->check(notEmpty);
    }
}

}  // namespace

bool RegisterCommand(CommandSpec spec) {
    Registry().push_back(std::move(spec));
    return true;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"tolvar-cli: assemble, disassemble, run and convert Z80 programs", "tolvar-cli"};
    app.require_subcommand(1, 1);
    constexpr const char* kVersion = "tolvar-cli " TOLVAR_VERSION;
    app.set_version_flag("--version", kVersion);

    auto specs = Registry();
    std::stable_sort(specs.begin(), specs.end(),
                     [](const CommandSpec& a, const CommandSpec& b) { return a.order < b.order; });
    // A run names its command first; setting up the others would only cost
    // start-up time. Without a known command first (help, version, a
    // mistake) every command is set up, so that help and errors list them.
    const std::string_view first = args.empty() ? std::string_view() : std::string_view(args.front());
    const auto named =
        std::find_if(specs.begin(), specs.end(), [&](const CommandSpec& spec) { return first == spec.name; });
    if (named == specs.end() && !first.empty() && first.front() != '-') {
        err << "tolvar-cli: unknown command '" << QuoteForMessage(first) << "'; the commands are:";
        for (const auto& spec : specs) err << ' ' << spec.name;
        err << "\nRun 'tolvar-cli --help' for usage.\n";
        return kExitUsage;
    }
    std::function<int(Io&)> run;
    if (named != specs.end())
        named->setup(app, run);
    else
        for (auto& spec : specs) spec.setup(app, run);
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) OneValueEach(*command);

    // The plain help and version requests are answered without parsing: CLI11
    // reports them by throwing, and the parse and the exception cost more
    // than the answer itself (see main.cpp for the first exception's cost).
    const auto isHelp = [](std::string_view a) { return a == "--help" || a == "-h"; };
    if (args.size() == 1 && isHelp(first)) {
        out << app.help();
        return kExitOk;
    }
    if (args.size() == 1 && first == "--version") {
        out << kVersion << '\n';
        return kExitOk;
    }
    if (args.size() == 2 && named != specs.end() && isHelp(args[1])) {
        out << app.get_subcommand(named->name)->help(app.get_name());
        return kExitOk;
    }

    // CLI11 wants argv order reversed when given a vector.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return kExitOk;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return kExitOk;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << '\n';
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        // The parser's message quotes arguments as they were: escaped and cut
        // like every quotation (its own words are short).
        err << "tolvar-cli: " << QuoteForMessage(e.what(), kParserMessageChars) << '\n';
        if (named != specs.end() && HasDashedFileName(args, app.get_subcommand(named->name)))
            err << "An argument that begins with '-' is read as an option; '--' ends the options, so a file name "
                   "beginning with '-' goes after it: tolvar-cli "
                << named->name << " -- -name.hex ...\n";
        err << "Run 'tolvar-cli --help' for usage.\n";
        return kExitUsage;
    }
    if (!run) {
        err << "tolvar-cli: no command given\n";
        return kExitUsage;
    }
    Io io{out, err};
    try {
        return run(io);
    } catch (const std::exception& e) {
        err << "tolvar-cli: " << e.what() << '\n';
        return kExitUsage;
    }
}

}  // namespace tolvar::cli
