#include "asm/assembler.h"

// Placeholder; the line assembler proper replaces this file.
namespace tolvar {
Assembler::Assembler() = default;
}  // namespace tolvar
