#pragma once
// TextBuffer: a growable character buffer for text built in small pieces on
// a hot path. The std::string members it mirrors (push_back, append, resize,
// clear) are out-of-line calls in libstdc++; these are inline, so appending
// a literal is a capacity check and a copy.
//
// LineWriter takes the same calls and writes them into room a TextBuffer
// reserved for a whole line (Reserve), with no check per piece: a renderer
// reserves what its longest line can need, writes, and commits the count.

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
    // Makes room for `count` more characters; the text stays where it is
    // until the next call that can grow the buffer.
    void Reserve(std::size_t count) {
        if (count > capacity_ - size_) Grow(count);
    }
    // Where the next character goes, and the end of the text moved to
    // `end` (inside the room reserved).
    char* End() { return data_.get() + size_; }
    void SetEnd(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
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

class LineWriter {
public:
    explicit LineWriter(char* at) : at_(at) {}

    char* at() const { return at_; }
    void push_back(char c) { *at_++ = c; }
    void pop_back() { --at_; }
    void append(std::string_view text) {
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }
    // `text` must be readable, and the room writable, for Width bytes.
    template <std::size_t Width>
    void AppendFixed(const char* text, std::size_t length) {
        std::memcpy(at_, text, Width);
        at_ += length;
    }
    void AppendPair(const char* pair) {
        std::memcpy(at_, pair, 2);
        at_ += 2;
    }

private:
    char* at_;
};

// AppendHex2 as one two-character copy (AppendHex4 comes to these through
// its calls of AppendHex2).
inline void AppendHex2(TextBuffer& out, unsigned v) { out.AppendPair(&kHexPairs.Text[2 * (v & 0xFF)]); }
inline void AppendHex2(LineWriter& out, unsigned v) { out.AppendPair(&kHexPairs.Text[2 * (v & 0xFF)]); }

}  // namespace tolvar
