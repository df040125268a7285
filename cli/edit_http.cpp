/*
 * Splits a buffered request head into method, target and headers, and settles which status refuses
 * a bad one. The server asks httpHeadEnd whether the head is complete, hands exactly that many
 * bytes to parseHttpHead and answers with any non-zero status. Nothing here reads a socket or
 * keeps state between calls: the result is all in the caller's HttpRequest, and the body is left
 * to the caller, who takes contentLength bytes after the head.
 */
#include "cli/edit_http.h"

#include <cctype>

namespace corv {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A header name is a token: no spaces, no separators, no controls.
bool isToken(std::string_view s) {
    if (s.empty()) return false;
    for (const unsigned char c : s)
        if (c <= 32 || c >= 127 || std::string_view("()<>@,;:\\\"/[]?={}").find(char(c)) != std::string_view::npos)
            return false;
    return true;
}

// Tab passes, and so do bytes from 128 up; CR, LF and NUL do not.
bool hasControl(std::string_view s) {
    for (const unsigned char c : s)
        if ((c < 32 && c != '\t') || c == 127) return true;
    return false;
}

// A Content-Length: digits only, at most 18 of them (no sign, no overflow).
bool parseLength(std::string_view s, int64_t& out) {
    // Eighteen nines stay below 2^63, so the sum below cannot overflow. On failure `out` is left
    // as it was.
    if (s.empty() || s.size() > 18) return false;
    int64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

}  // namespace

// Names are compared exactly, so `lowerName` must be in lower case. The pointer leads into
// `headers` and lasts only until that vector changes.
const std::string* HttpRequest::header(std::string_view lowerName) const {
    for (const auto& [name, value] : headers)
        if (name == lowerName) return &value;
    return nullptr;
}

size_t httpHeadEnd(std::string_view bytes) {
    const size_t at = bytes.find("\r\n\r\n");
    // 0 is free to mean "incomplete", since a real end is at least 4.
    return at == std::string_view::npos ? 0 : at + 4;
}

int parseHttpHead(std::string_view head, size_t bodyBound, HttpRequest& request) {
    // Clears what an earlier request on the same connection left; after a refusal the request may
    // be partly filled.
    request = HttpRequest{};
    size_t lineEnd = head.find("\r\n");
    if (lineEnd == std::string_view::npos) return 400;
    const std::string_view line = head.substr(0, lineEnd);
    const size_t sp1 = line.find(' ');
    // Searching from the end leaves surplus spaces in the target: "GET /a b HTTP/1.1" yields "/a
    // b", which the check below refuses.
    const size_t sp2 = line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return 400;
    request.method = std::string(line.substr(0, sp1));
    request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    const std::string_view version = line.substr(sp2 + 1);
    if (!isToken(request.method) || request.target.empty() || request.target[0] != '/' ||
        request.target.find(' ') != std::string::npos || hasControl(request.target))
        return 400;
    // "HTTP/2.0" gets 505, "FTP/1.0" gets 400.
    if (version == "HTTP/1.0") request.keepAlive = false;
    else if (version != "HTTP/1.1") return version.substr(0, 5) == "HTTP/" ? 505 : 400;

    size_t at = lineEnd + 2;
    while (at < head.size()) {
        lineEnd = head.find("\r\n", at);
        if (lineEnd == std::string_view::npos) return 400;
        const std::string_view h = head.substr(at, lineEnd - at);
        at = lineEnd + 2;
        if (h.empty()) break;  // the blank line that ends the head
        const size_t colon = h.find(':');
        if (colon == std::string_view::npos || !isToken(h.substr(0, colon))) return 400;  // folded lines too
        const std::string_view value = trim(h.substr(colon + 1));
        if (hasControl(value)) return 400;
        std::string name = lower(h.substr(0, colon));
        // Two Hosts or two lengths would let two readers of one request disagree.
        if ((name == "host" || name == "content-length") && request.header(name)) return 400;
        request.headers.emplace_back(std::move(name), std::string(value));
    }
    if (!request.header("host")) return 400;
    // Tested before the length, so a request with both headers gets 411.
    if (request.header("transfer-encoding")) return 411;
    if (const std::string* length = request.header("content-length")) {
        if (!parseLength(*length, request.contentLength)) return 400;
        // A body of exactly `bodyBound` bytes passes.
        if (request.contentLength > int64_t(bodyBound)) return 413;
    }
    if (const std::string* connection = request.header("connection")) {
        const std::string c = lower(*connection);
        // Only ever turns keepAlive off: HTTP/1.0 asking for "keep-alive" still closes.
        if (c.find("close") != std::string::npos) request.keepAlive = false;
    }
    return 0;
}

const char* httpReason(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 416: return "Range Not Satisfiable";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "Error";
    }
}

}  // namespace corv
