#pragma once
// The wire format of the Debug Adapter Protocol: messages framed by a
// "Content-Length: N" header block ending in an empty line, each body one
// JSON object.
//
//   MessageReader reader;
//   reader.Feed(bytesFromStdin);
//   std::string body, skipped;
//   while (reader.Next(body, skipped)) ...;   // `skipped` says what was thrown away
//
// The reader never waits for a header it cannot use: bytes before a
// "Content-Length:" header, a header block without one, a length that is
// not a number or is larger than kMaxBody are skipped, and reading goes on
// at the next "Content-Length:".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvar::cli::dap {

inline constexpr std::size_t kMaxBody = 16u * 1024u * 1024u;

class MessageReader {
public:
    void Feed(std::string_view bytes) { buffer_.append(bytes); }
    // The next whole message's body. `skipped`, when not empty afterwards,
    // describes bytes that were thrown away before it (or instead of it,
    // when Next returns false).
    bool Next(std::string& body, std::string& skipped);
    // Bytes held that do not yet make a message.
    std::size_t Pending() const { return buffer_.size() - pos_; }

private:
    void Compact();
    std::string buffer_;
    std::size_t pos_ = 0;
};

// "Content-Length: N\r\n\r\n" and `body`.
std::string Frame(std::string_view body);

std::string Base64Encode(const std::uint8_t* data, std::size_t size);
// Nothing for text that is not base64 (padding optional, no spaces).
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text);

}  // namespace tolvar::cli::dap
