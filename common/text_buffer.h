#pragma once
// TextBuffer: a growable character buffer for text built in small pieces on
// a hot path. The std::string members it mirrors (push_back, append, resize,
// clear) are out-of-line calls in libstdc++; these are inline, so appending
// a literal is a capacity check and a copy.
//
// NullText takes the same calls and keeps nothing, for a pass that wants a
// renderer's side effects without its text.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/hex.h"

namespace tolvar {

class TextBuffer {
public:
    explicit TextBuffer(std::size_t capacity = 256)
        : data_(new char[capacity > 0 ? capacity : 1]()), capacity_(capacity > 0 ? capacity : 1) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char* data() const { return data_.get(); }
    std::string_view view() const { return {data_.get(), size_}; }

    void clear() { size_ = 0; }
    void pop_back() { --size_; }

    void push_back(char c) {
        if (size_ == capacity_) Grow(1);
        data_[size_++] = c;
    }
    void append(std::string_view text) {
        if (text.size() > capacity_ - size_) Grow(text.size());
        std::memcpy(data_.get() + size_, text.data(), text.size());
        size_ += text.size();
    }
    void append(std::size_t count, char c) {
        if (count > capacity_ - size_) Grow(count);
        std::memset(data_.get() + size_, c, count);
        size_ += count;
    }
    // Cuts to `size`, or fills up to it with spaces.
    void resize(std::size_t size) {
        if (size > size_)
            append(size - size_, ' ');
        else
            size_ = size;
    }
    // Makes room for `count` more characters and returns where they go;
    // Commit then counts the ones written.
    char* Extend(std::size_t count) {
        if (count > capacity_ - size_) Grow(count);
        return data_.get() + size_;
    }
    void Commit(std::size_t count) { size_ += count; }
    // Appends the first `length` (<= Width) characters of `text`, which must
    // be readable for Width bytes: one fixed-size copy, no branch on the
    // length.
    template <std::size_t Width>
    void AppendFixed(const char* text, std::size_t length) {
        std::memcpy(Extend(Width), text, Width);
        size_ += length;
    }
    // Two characters at once (a hex pair).
    void AppendPair(const char* pair) {
        std::memcpy(Extend(2), pair, 2);
        size_ += 2;
    }

private:
    void Grow(std::size_t extra) {
        std::size_t capacity = capacity_ * 2;
        if (capacity < size_ + extra) capacity = size_ + extra;
        // Zeroed, so fixed-size copies out of the unused part read defined
        // bytes.
        std::unique_ptr<char[]> bigger(new char[capacity]());
        std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_;
};

struct NullText {
    static constexpr std::size_t size() { return 0; }
    static constexpr std::string_view view() { return {}; }
    void clear() {}
    void pop_back() {}
    void push_back(char) {}
    void append(std::string_view) {}
    void append(std::size_t, char) {}
    void resize(std::size_t) {}
    template <std::size_t Width>
    void AppendFixed(const char*, std::size_t) {}
    void AppendPair(const char*) {}
};

// AppendHex2 as one two-character copy (AppendHex4 comes to these through
// its calls of AppendHex2).
inline void AppendHex2(TextBuffer& out, unsigned v) { out.AppendPair(&kHexPairs.Text[2 * (v & 0xFF)]); }
inline void AppendHex2(NullText&, unsigned) {}

}  // namespace tolvar
