/*
 * Splits a byte stream into Debug Adapter Protocol bodies, frames outgoing ones, and converts
 * bytes to and from base64. MessageReader keeps its input in buffer_, with pos_ at the first byte
 * not yet used: Feed appends, and Next either returns a whole body or moves pos_ past what it
 * cannot use and waits for more. Compact erases used bytes, which makes views into buffer_ stale,
 * so Next calls it last before a return.
 */
#include "cli/dap_protocol.h"

#include <algorithm>
#include <cctype>

namespace tolvar::cli::dap {

namespace {

constexpr std::string_view kHeaderName = "content-length:";

// Where the next "Content-Length:" (any case) starts at or after `from`.
std::size_t FindHeader(std::string_view text, std::size_t from) {
    // The header name is held in lower case, so only the input's letters are folded for the
    // comparison.
    for (std::size_t i = from; i + kHeaderName.size() <= text.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != 'c') continue;
        bool same = true;
        for (std::size_t k = 1; k < kHeaderName.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(text[i + k])) == kHeaderName[k];
        if (same) return i;
    }
    return std::string_view::npos;
}

}  // namespace

void MessageReader::Compact() {
    // Erasing moves the rest of the string, so it waits until all bytes are used or more than 64
    // KiB lie before pos_. Many short messages in one block then do not each pay for a move.
    if (pos_ > 0 && (pos_ >= buffer_.size() || pos_ > 65536)) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
}

bool MessageReader::Next(std::string& body, std::string& skipped) {
    skipped.clear();
    for (;;) {
        const std::string_view text(buffer_);
        const std::size_t header = FindHeader(text, pos_);
        if (header == std::string_view::npos) {
            // Keep a tail that may be the start of a header still coming.
            const std::size_t keep = std::min(Pending(), kHeaderName.size() - 1);
            // At most 14 bytes are kept, one less than the header name. Of 20 stray bytes 6 are
            // dropped and reported, and the last 14 stay in case the next Feed completes a header.
            if (Pending() > keep) {
                if (skipped.empty()) skipped = "bytes without a Content-Length header";
                pos_ = buffer_.size() - keep;
            }
            Compact();
            return false;
        }
        if (header > pos_) {
            if (skipped.empty()) skipped = "bytes without a Content-Length header";
            pos_ = header;
        }
        const std::size_t blockEnd = text.find("\r\n\r\n", header);
        if (blockEnd == std::string_view::npos) {
            // A header block that never ends is not waited for forever.
            if (text.size() - header > 4096) {
                skipped = "a header block without an end";
                // One byte further is enough to keep FindHeader from returning the same header
                // again, and a good header inside the bad block is still found.
                pos_ = header + 1;
                continue;
            }
            Compact();
            return false;
        }
        // The value: digits after optional spaces, up to the line's end.
        std::size_t at = header + kHeaderName.size();
        while (at < blockEnd && (text[at] == ' ' || text[at] == '\t')) ++at;
        std::size_t length = 0;
        bool digits = false, tooLarge = false;
        while (at < blockEnd && std::isdigit(static_cast<unsigned char>(text[at]))) {
            digits = true;
            length = length * 10 + static_cast<std::size_t>(text[at] - '0');
            // Clamping at each digit keeps a long number from overflowing, while the loop still
            // runs to the last digit so that the line end is tested in the right place.
            if (length > kMaxBody) tooLarge = true, length = kMaxBody + 1;
            ++at;
        }
        while (at < blockEnd && (text[at] == ' ' || text[at] == '\t')) ++at;
        const bool lineEnds = at == blockEnd || text.compare(at, 2, "\r\n") == 0;
        if (!digits || !lineEnds || tooLarge) {
            skipped = tooLarge ? "a Content-Length larger than 16 MiB" : "a Content-Length that is not a number";
            pos_ = header + 1;
            continue;
        }
        const std::size_t bodyAt = blockEnd + 4;
        // The body is incomplete; pos_ stays on the header, so the next call reads the length
        // again.
        if (text.size() - bodyAt < length) {
            Compact();
            return false;
        }
        body.assign(text.substr(bodyAt, length));
        pos_ = bodyAt + length;
        Compact();
        return true;
    }
}

std::string Frame(std::string_view body) {
    std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out.append(body);
    return out;
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string Base64Encode(const std::uint8_t* data, std::size_t size) {
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned v = unsigned{data[i]} << 16 | unsigned{data[i + 1]} << 8 | data[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    // A single byte 4Dh gives the indexes 19 and 16, so the text is "TQ==".
    if (size - i == 1) {
        const unsigned v = unsigned{data[i]} << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[v >> 12 & 63];
        out += "==";
    } else if (size - i == 2) {
        const unsigned v = unsigned{data[i]} << 16 | unsigned{data[i + 1]} << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // A last group of two or three characters carries one or two bytes, but a single one holds 6
    // bits, less than a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    unsigned bits = 0, count = 0;
    for (const char c : text) {
        const char* at = std::find(kAlphabet, kAlphabet + 64, c);
        if (at == kAlphabet + 64 || c == '\0') return std::nullopt;
        bits = bits << 6 | static_cast<unsigned>(at - kAlphabet);
        count += 6;
        // For "TQ" the values 19 and 16 make the 12 bits 4D0h: the upper 8 give the byte 4Dh, and
        // the 4 left over are dropped at the end.
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> count));
            bits &= (1u << count) - 1;
        }
    }
    return out;
}

}  // namespace tolvar::cli::dap
