#pragma once
// Case-label generators for the executors' switches: CASE(n) expanded for a
// run of consecutive opcodes, so that every opcode of a field-decoded group
// gets its own specialised body and the switch dispatches only once.

#define TOLVAR_CASES8(CASE, n) \
    CASE((n)) CASE((n) + 1) CASE((n) + 2) CASE((n) + 3) CASE((n) + 4) CASE((n) + 5) CASE((n) + 6) CASE((n) + 7)
#define TOLVAR_CASES64(CASE, n)                                                                    \
    TOLVAR_CASES8(CASE, (n)) TOLVAR_CASES8(CASE, (n) + 8) TOLVAR_CASES8(CASE, (n) + 16)            \
    TOLVAR_CASES8(CASE, (n) + 24) TOLVAR_CASES8(CASE, (n) + 32) TOLVAR_CASES8(CASE, (n) + 40)      \
    TOLVAR_CASES8(CASE, (n) + 48) TOLVAR_CASES8(CASE, (n) + 56)
