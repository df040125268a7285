#pragma once
// The small part of HTTP/1.1 the editor's server speaks: a request head read
// whole (request line and headers, up to a bound), a body only with a
// Content-Length (the page always sends one; a chunked body is refused
// before a byte of it is read), and response heads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corv {

// The most a request head may take, request line and headers together.
constexpr size_t kHttpHeadBound = 8192;

struct HttpRequest {
    std::string method;
    std::string target;                                       // as sent: the path and any query
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, values trimmed
    int64_t contentLength = 0;
    bool keepAlive = true;  // HTTP/1.1 unless "Connection: close"; HTTP/1.0 never

    // The value of the header `lowerName`, or nullptr when it was not sent.
    const std::string* header(std::string_view lowerName) const;
};

// Where the head ends in `bytes` (the offset just past its blank line), 0
// while it is not complete yet.
size_t httpHeadEnd(std::string_view bytes);

// Reads a complete head (up to and including its blank line). Returns 0, or
// the status to refuse the request with: 400 malformed (a repeated Host or
// Content-Length among them), 411 a body without a length (chunked), 413 a
// body longer than `bodyBound`, 505 not HTTP/1.x.
int parseHttpHead(std::string_view head, size_t bodyBound, HttpRequest& request);

// The reason phrase of the statuses the server sends.
const char* httpReason(int status);

}  // namespace corv
