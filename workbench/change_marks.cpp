#include "workbench/change_marks.h"

#include <cstring>

#include "workbench/hex_view.h"

namespace tolvar {

void ChangeMarks::Begin(const Machine& machine) {
    if (pending_) return;  // one change already under way keeps its snapshot
    if (!snapshot_) snapshot_ = std::make_unique<Memory>();
    *snapshot_ = machine.Mem;
    snapshotState_ = machine.State;
    pending_ = true;
}

void ChangeMarks::End(const Machine& machine) {
    if (!pending_) return;
    pending_ = false;
    if (!afterMemory_) afterMemory_ = std::make_unique<Memory>();
    before_ = snapshotState_;
    after_ = machine.State;
    *afterMemory_ = machine.Mem;
    changed_.reset();
    changedCount_ = 0;
    // Most of memory is untouched: compare in blocks, bytes only where a
    // block differs.
    constexpr std::size_t kBlock = 256;
    const std::uint8_t* was = snapshot_->data();
    const std::uint8_t* now = machine.Mem.data();
    for (std::size_t base = 0; base < machine.Mem.size(); base += kBlock) {
        if (std::memcmp(was + base, now + base, kBlock) == 0) continue;
        for (std::size_t a = base; a < base + kBlock; ++a)
            if (was[a] != now[a]) {
                changed_.set(a);
                ++changedCount_;
            }
    }
    any_ = true;
}

void ChangeMarks::Clear() {
    pending_ = false;
    any_ = false;
    changed_.reset();
    changedCount_ = 0;
}

bool ChangeMarks::RegisterMarked(const MachineState& now, RegisterField field) const {
    if (pending_ || !any_) return false;
    const unsigned after = RegisterValue(after_, field);
    return RegisterValue(before_, field) != after && RegisterValue(now, field) == after;
}

bool ChangeMarks::ByteMarked(const Memory& now, std::uint16_t address) const {
    if (pending_ || !any_ || !changed_.test(address)) return false;
    return now[address] == (*afterMemory_)[address];
}

void ChangeMarks::HexSpans(const Memory& now, std::uint16_t start, std::vector<HexSpan>& out) const {
    out.clear();
    if (pending_ || !any_ || changedCount_ == 0) return;
    // A run of marked bytes in one half of a row is one span of digits
    // (the separators between them included) and one of characters, so a
    // block copy costs a few spans, not two a byte.
    for (int row = 0; row < 16; ++row) {
        for (int half = 0; half < 2; ++half) {
            int k = 8 * half;
            while (k < 8 * half + 8) {
                if (!ByteMarked(now, static_cast<std::uint16_t>(start + 16 * row + k))) {
                    ++k;
                    continue;
                }
                int last = k;
                while (last + 1 < 8 * half + 8 &&
                       ByteMarked(now, static_cast<std::uint16_t>(start + 16 * row + last + 1)))
                    ++last;
                // Digits at 5 + 3k (bytes 0-7) or 6 + 3k (8-15, past the
                // double space); characters at 55 + k or 56 + k (past the
                // middle space).
                const int run = last - k + 1;
                out.push_back({row + 1, 5 + 3 * k + half, 3 * run - 1});
                out.push_back({row + 1, 55 + k + half, run});
                k = last + 1;
            }
        }
    }
    static_assert(HexView::kLines == 17);
}

}  // namespace tolvar
