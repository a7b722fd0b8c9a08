/*
 * Looks back from the end of a path for the dot of a three-character extension, cuts there if one
 * is found, and appends the caller's extension.
 */
#include "workbench/assembly_names.h"

namespace tolvar {

namespace {

// Bytes after the first of a UTF-8 character are 10xxxxxx; skipping them lets the two-byte ä in
// x.äbc count as one character.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where the name's three-character extension starts with its dot, or npos.
std::size_t ExtensionDot(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    std::size_t end = path.size();
    for (int n = 0; n < 3; ++n) {
        if (end <= nameStart) return std::string_view::npos;
        --end;
        while (end > nameStart && IsContinuation(path[end])) --end;
        // A dot this early means a shorter extension: a.z meets it on the second step.
        if (path[end] == '.') return std::string_view::npos;
    }
    // TEST.asm gets here with end at 5, one past its dot; .asm with end at 1.
    if (end <= nameStart + 1 || path[end - 1] != '.') return std::string_view::npos;  // nothing before the dot
    return end - 1;
}

}  // namespace

std::string DerivedFileName(std::string_view sourcePath, std::string_view extension) {
    const std::size_t dot = ExtensionDot(sourcePath);
    std::string out(dot == std::string_view::npos ? sourcePath : sourcePath.substr(0, dot));
    out += extension;
    return out;
}

DerivedFileNames DeriveAssemblyFileNames(std::string_view sourcePath, ObjectFormat format) {
    DerivedFileNames names;
    names.ListingPath = DerivedFileName(sourcePath, ".LST");
    if (format == ObjectFormat::Hex) names.ObjectPath = DerivedFileName(sourcePath, ".HEX");
    if (format == ObjectFormat::Com) names.ObjectPath = DerivedFileName(sourcePath, ".com");
    return names;
}

}  // namespace tolvar
