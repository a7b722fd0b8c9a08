#pragma once
// Placeholder; the symbol table proper replaces this file.
#include <cstdint>
#include <string>
#include <vector>

namespace tolvar {
class SymbolTable {};
}  // namespace tolvar
