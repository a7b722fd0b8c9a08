#include "asm/assembler.h"

// Placeholder; the instruction family encoder replaces this file.
namespace tolvar {
void Assembler::EncodeJumpFamily(int, int) {}
}  // namespace tolvar
