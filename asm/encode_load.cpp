#include "asm/assembler.h"

// Placeholder; the instruction family encoder replaces this file.
namespace tolvar {
void Assembler::EncodeLoadFamily(int, int) {}
}  // namespace tolvar
