// Cross-check with pasmo: every accepted case of the instruction tables that
// carries no message must assemble to the same bytes there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <unistd.h>

#include "asm/assembler.h"
#include "tests/asm/encode_cases.h"

namespace tolvar {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPasmo = "/usr/bin/pasmo";

// Statements where we differ from pasmo on purpose.
const std::map<std::string, std::string>& Differences() {
    static const std::map<std::string, std::string> differences = {
        {"JR $", "\"$\" in JR/DJNZ is a displacement from the end of the jump, not the line's address"},
        {"JR $-2", "\"$\" in JR/DJNZ is a displacement"},
        {"JR $+5", "\"$\" in JR/DJNZ is a displacement"},
        {"JR C,$+3", "\"$\" in JR/DJNZ is a displacement"},
        {"DJNZ $-2", "\"$\" in JR/DJNZ is a displacement"},
        {"JR $+200", "\"$\" displacement, k AND 7F"},
        {"JR $-130", "\"$\" displacement, (256 - k) AND FF"},
        {"JR $+10H", "\"$\" displacement reads its decimal digits only"},
        {"JR 0000H", "the target counts from the wrapped address after FFFE; pasmo rejects it"},
        {"JR 007FH", "the target counts from the wrapped address after FFFE; pasmo rejects it"},
        {"JP (IX+5)", "the displacement written with JP (IX) is ignored; pasmo rejects it"},
        {"IN (HL),(C)", "accepted as the flags-only read ED70; pasmo has no such operand"},
        {"LD A,B,C", "an operand after the second is ignored; pasmo rejects the line"},
        {"LD A,(IX+-5)", "+-5 is the byte FB read unsigned; pasmo finds -5 out of its range"},
    };
    return differences;
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string Hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0xF]);
    }
    return text;
}

// Runs pasmo on a source text; the bytes it wrote as hex, or "" when it failed.
class Pasmo {
public:
    Pasmo() {
        char pattern[] = "/tmp/tolvar-pasmo-XXXXXX";
        if (::mkdtemp(pattern)) dir_ = pattern;
    }
    ~Pasmo() {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    bool Ready() const { return !dir_.empty(); }
    std::string Assemble(const std::string& text) {
        const fs::path source = dir_ / "in.asm", object = dir_ / "out.bin", log = dir_ / "log.txt";
        std::ofstream(source, std::ios::trunc) << text;
        fs::remove(object);
        const std::string command = std::string(kPasmo) + " --bin '" + source.string() + "' '" + object.string() +
                                    "' > '" + log.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        log_ = Slurp(log);
        return status == 0 && fs::exists(object) ? Hex(Slurp(object)) : "";
    }
    const std::string& Log() const { return log_; }

private:
    fs::path dir_;
    std::string log_;
};

std::string Symbols(const test::EncodeCase& c) {
    std::string text;
    for (const auto& [name, value] : c.symbols) text += name + " EQU 0" + Assembler::HexWord(value) + "H\n";
    return text;
}

std::string Statement(const test::EncodeCase& c) { return " ORG 0" + Assembler::HexWord(c.org) + "H\n " + c.source + "\n"; }

// Only relative jumps and "$" depend on the address a statement sits at.
bool DependsOnAddress(const test::EncodeCase& c) {
    return c.source.find('$') != std::string::npos || c.source.rfind("JR", 0) == 0 || c.source.rfind("DJNZ", 0) == 0;
}

TEST(EncodePasmo, AcceptedFormsMatchPasmo) {
    if (!fs::exists(kPasmo)) GTEST_SKIP() << kPasmo << " is not installed; the cross-check needs it";
    const auto loaded = test::LoadEncodeCases();
    ASSERT_EQ(loaded.Error, "");
    const std::vector<test::EncodeCase>& cases = loaded.Value;
    Pasmo pasmo;
    ASSERT_TRUE(pasmo.Ready());

    // One pasmo run per case is slow (its start-up dominates): the cases that
    // do not depend on their address go through as one program per data file,
    // one after the other; only when that program differs is each case run
    // alone to name the culprits.
    std::vector<const test::EncodeCase*> alone;
    std::map<std::string, std::vector<const test::EncodeCase*>> batches;
    int compared = 0;
    for (const test::EncodeCase& c : cases) {
        if (!c.messages.empty() || c.object.empty() || Differences().count(c.source)) continue;
        ++compared;
        (DependsOnAddress(c) ? alone : batches[c.where.substr(0, c.where.find(':'))]).push_back(&c);
    }
    for (const auto& [file, batch] : batches) {
        std::string text = Symbols(*batch.back()) + " ORG 0100H\n", expected;
        for (const test::EncodeCase* c : batch) {
            text += " " + c->source + "\n";
            expected += c->object;
        }
        if (pasmo.Assemble(text) == expected) continue;
        alone.insert(alone.end(), batch.begin(), batch.end());
    }
    for (const test::EncodeCase* c : alone) {
        const std::string bytes = pasmo.Assemble(Symbols(*c) + Statement(*c));
        EXPECT_EQ(bytes, c->object) << c->where << ": " << c->source << "\n" << pasmo.Log();
    }
    EXPECT_GT(compared, 400);
}

}  // namespace
}  // namespace tolvar
