#include "cli/edit_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <sstream>
#include <thread>

#include "cli/edit_http.h"
#include "core/settings_block.h"
#include "files/file_io.h"

extern char** environ;

namespace corv {

namespace {

using Clock = std::chrono::steady_clock;

// One thread serves every connection from one poll, so a connection that
// trickles its request or never reads its answer holds nothing but its own
// slot. A request must arrive whole within kRequestTime of the connection's
// opening (or of its previous answer, for a kept-alive one); an answer the
// reader stops taking is dropped after kWriteStall without progress.
constexpr auto kRequestTime = std::chrono::seconds(10);
constexpr auto kWriteStall = std::chrono::seconds(10);
// Past this many open connections the one idle longest makes room for the
// newest: a flood of silent connections cannot lock the page out.
constexpr size_t kConnectionBound = 64;
constexpr size_t kFileChunkBytes = 64 * 1024;  // the clip is streamed from its file in these
// Nothing the page sends is larger than a settings block.
constexpr size_t kBodyBound = size_t(kSettingsBlockBytes);

// The page names the Content-Security-Policy it is served with (its own
// inline scripts by hash, the module); a page that names none, and every other
// answer, get this one.
constexpr const char* kDefaultPolicy = "default-src 'none'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

std::string servedPolicy(const std::vector<uint8_t>& page) {
    const std::string text(page.begin(), page.end());
    const std::string marker = "<meta name=\"corvantine-served-policy\" content=\"";
    const size_t at = text.find(marker);
    const size_t end = at == std::string::npos ? at : text.find('"', at + marker.size());
    if (end == std::string::npos) return kDefaultPolicy;
    const std::string policy = text.substr(at + marker.size(), end - at - marker.size());
    return policy.find_first_of("\r\n") == std::string::npos ? policy : kDefaultPolicy;
}

// A token is compared in full whatever the first differing character, so its
// time says nothing of how much of a guess was right.
bool sameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

void openInBrowser(const std::string& file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ) == 0) {
        // xdg-open hands the file to the browser and ends; reap it so no zombie stays.
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
    }
    posix_spawn_file_actions_destroy(&actions);
}

// The private page the browser is started on: it sends the browser on to the
// address with the token, which thus never appears on xdg-open's or the
// browser's command line. Its folder is made by mkdtemp (mode 0700) in
// $XDG_RUNTIME_DIR, or else in $TMPDIR or /tmp; the file is 0600.
class LauncherPage {
public:
    ~LauncherPage() { remove(); }

    // "" or the problem.
    std::string create(const std::string& url) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const char* tmp = std::getenv("TMPDIR");
        std::string base = runtime && *runtime ? runtime : tmp && *tmp ? tmp : "/tmp";
        std::string pattern = base + "/corvantine-edit-XXXXXX";
        if (!mkdtemp(pattern.data())) return base + ": cannot make a private folder: " + std::strerror(errno);
        folder_ = pattern;
        file_ = folder_ + "/editor.html";
        const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const std::string problem = file_ + ": " + std::strerror(errno);
            remove();
            return problem;
        }
        const std::string page =
            "<!doctype html>\n<meta charset=\"utf-8\">\n<meta name=\"referrer\" content=\"no-referrer\">\n"
            "<meta http-equiv=\"refresh\" content=\"0; url=" + url + "\">\n<title>Corvantine editor</title>\n"
            "<p>Opening the editor: <a href=\"" + url + "\">continue</a>.</p>\n";
        const bool written = write(fd, page.data(), page.size()) == ssize_t(page.size());
        close(fd);
        if (!written) {
            remove();
            return file_ + ": cannot write";
        }
        return {};
    }

    const std::string& file() const { return file_; }

    void remove() {
        if (!file_.empty()) unlink(file_.c_str());
        if (!folder_.empty()) rmdir(folder_.c_str());
        file_.clear();
        folder_.clear();
    }

private:
    std::string folder_, file_;
};

struct Connection {
    int fd = -1;
    std::string in;          // bytes read and not yet taken
    bool haveHead = false;   // `request` holds a head whose body is still coming
    HttpRequest request;
    std::string out;         // the answer still to send from outAt
    size_t outAt = 0;
    std::string extraHead;   // header lines of the next response only (Content-Range)
    int64_t fileAt = 0;      // the clip's bytes [fileAt, fileEnd) to follow `out`
    int64_t fileEnd = 0;
    bool closeAfter = false;
    Clock::time_point deadline;

    bool writing() const { return outAt < out.size() || fileAt < fileEnd; }
};

class EditServer {
public:
    EditServer(const EditServerSetup& setup, std::string token)
        : setup_(setup), token_(std::move(token)), pagePolicy_(servedPolicy(setup.page)), block_(setup.block),
          onDisk_(setup.onDisk) {}

    ~EditServer() {
        for (Connection& c : connections_) close(c.fd);
        if (listener_ >= 0) close(listener_);
        if (signals_ >= 0) close(signals_);
        if (clip_ >= 0) close(clip_);
    }

    int run() {
        if (!setup_.clipPath.empty()) {
            clip_ = open(setup_.clipPath.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st{};
            if (clip_ < 0 || fstat(clip_, &st) != 0 || !S_ISREG(st.st_mode))
                return failure(setup_.clipPath + ": the clip must be a regular file the editor can read");
            clipBytes_ = st.st_size;
        }
        if (const std::string problem = listen(); !problem.empty()) return failure(problem);
        if (const std::string problem = catchSignals(); !problem.empty()) return failure(problem);
        host_ = "127.0.0.1:" + std::to_string(port_);
        origin_ = "http://" + host_;
        const std::string url = origin_ + prefix();
        if (setup_.openBrowser && haveDisplay()) {
            if (const std::string problem = launcher_.create(url); !problem.empty()) return failure(problem);
            std::printf("editing %s in the browser (if none opens, open file://%s)\n"
                        "(Done or Cancel in the page ends the editor; so does Ctrl-C)\n",
                        setup_.blockPath.c_str(), launcher_.file().c_str());
            std::fflush(stdout);
            openInBrowser(launcher_.file());
        } else {
            std::printf("editing %s at %s\n(Done or Cancel in the page ends the editor; so does Ctrl-C)\n",
                        setup_.blockPath.c_str(), url.c_str());
            std::fflush(stdout);
        }
        serve();
        // Ended by a signal: the shell's status for it, as if it had ended the process.
        return signal_ ? 128 + signal_ : 0;
    }

private:
    std::string prefix() const { return "/" + token_ + "/"; }

    static int failure(const std::string& message) {
        std::fprintf(stderr, "corvantine: %s\n", message.c_str());
        return 1;
    }

    // A port another program holds is refused: the socket takes no
    // SO_REUSEPORT, which would let two editors share one port.
    std::string listen() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listener_ < 0) return std::string("cannot open a socket: ") + std::strerror(errno);
        const int yes = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);  // only past connections' TIME_WAIT
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(setup_.port));
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 64) != 0) {
            if (setup_.port == 0) return std::string("no free port on 127.0.0.1: ") + std::strerror(errno);
            return "port " + std::to_string(setup_.port) + " on 127.0.0.1: " +
                   (errno == EADDRINUSE ? std::string("in use (another editor?)") : std::strerror(errno));
        }
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        return {};
    }

    // SIGINT, SIGTERM and SIGHUP end the editor like Cancel, read from the
    // poll (one thread: the signals are blocked and taken from a signalfd).
    std::string catchSignals() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return "cannot block signals";
        signals_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
        return signals_ < 0 ? std::string("cannot read signals: ") + std::strerror(errno) : std::string();
    }

    void serve() {
        std::vector<pollfd> polls;
        while (!ended_) {
            polls.clear();
            polls.push_back({listener_, POLLIN, 0});
            polls.push_back({signals_, POLLIN, 0});
            for (const Connection& c : connections_) {
                const bool wantsInput = !c.writing() && !c.closeAfter && c.in.size() <= kHttpHeadBound + kBodyBound;
                polls.push_back({c.fd, short((c.writing() ? POLLOUT : 0) | (wantsInput ? POLLIN : 0)), 0});
            }
            poll(polls.data(), polls.size(), waitMs());
            if (polls[1].revents) {
                signalfd_siginfo info{};
                if (read(signals_, &info, sizeof info) > 0) signal_ = int(info.ssi_signo);
                end("interrupted");
                break;
            }
            size_t i = 2;
            for (auto it = connections_.begin(); it != connections_.end() && !ended_; ++i) {
                const short events = polls[i].revents;
                bool keep = true;
                if (events & (POLLIN | POLLHUP | POLLERR)) keep = readFrom(*it);
                if (keep && (events & POLLOUT)) keep = writeTo(*it);
                if (keep && !it->writing() && !it->closeAfter) keep = takeRequests(*it);
                if (keep && it->closeAfter && !it->writing()) keep = false;
                if (keep && Clock::now() > it->deadline) keep = false;
                if (keep) {
                    ++it;
                } else {
                    close(it->fd);
                    it = connections_.erase(it);
                }
            }
            if (!ended_ && (polls[0].revents & POLLIN)) accept();
        }
        // The answer to Done or Cancel is a few bytes into an empty socket:
        // one try sends it; every connection is then closed.
        for (Connection& c : connections_) {
            if (c.writing()) send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL | MSG_DONTWAIT);
            shutdown(c.fd, SHUT_RDWR);
        }
        launcher_.remove();
    }

    int waitMs() const {
        auto soonest = Clock::now() + std::chrono::seconds(1);
        for (const Connection& c : connections_) soonest = std::min(soonest, c.deadline);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - Clock::now()).count();
        return int(std::max<int64_t>(0, ms) + 1);
    }

    void accept() {
        for (;;) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            if (connections_.size() >= kConnectionBound) {
                // The idle connection nearest its deadline makes room; with
                // every one of them answering, the newcomer waits for its
                // browser to ask again.
                auto oldest = connections_.end();
                for (auto it = connections_.begin(); it != connections_.end(); ++it)
                    if (!it->writing() && (oldest == connections_.end() || it->deadline < oldest->deadline)) oldest = it;
                if (oldest == connections_.end()) {
                    close(fd);
                    continue;
                }
                close(oldest->fd);
                connections_.erase(oldest);
            }
            Connection c;
            c.fd = fd;
            c.deadline = Clock::now() + kRequestTime;
            connections_.push_back(std::move(c));
        }
    }

    // false: the peer has gone (or the connection broke).
    bool readFrom(Connection& c) {
        char buffer[16384];
        const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
        if (n == 0) return false;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        c.in.append(buffer, size_t(n));
        return true;
    }

    bool writeTo(Connection& c) {
        if (c.outAt == c.out.size() && c.fileAt < c.fileEnd) {
            // The next piece of the clip, straight from its file.
            c.out.resize(size_t(std::min<int64_t>(int64_t(kFileChunkBytes), c.fileEnd - c.fileAt)));
            const ssize_t got = pread(clip_, c.out.data(), c.out.size(), c.fileAt);
            if (got <= 0) return false;  // the file shrank: the answer cannot be finished
            c.out.resize(size_t(got));
            c.outAt = 0;
            c.fileAt += got;
        }
        const ssize_t n = send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL);
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        c.outAt += size_t(n);
        c.deadline = Clock::now() + kWriteStall;
        if (!c.writing()) {
            c.out.clear();
            c.outAt = 0;
            c.deadline = Clock::now() + kRequestTime;  // for the next request on a kept connection
        }
        return true;
    }

    // Answers the requests that have arrived whole, one at a time: the next
    // waits until the answer to this one has been sent.
    bool takeRequests(Connection& c) {
        if (ended_ || c.closeAfter) return true;
        if (!c.haveHead) {
            const size_t end = httpHeadEnd(c.in);
            if (end > kHttpHeadBound || (end == 0 && c.in.size() > kHttpHeadBound)) {
                refuse(c, 431, "the request's head is longer than the editor takes", true);
                return true;
            }
            if (end == 0) return true;  // more of the head to come
            const int status = parseHttpHead(std::string_view(c.in).substr(0, end), kBodyBound, c.request);
            c.in.erase(0, end);
            if (status) {
                refuse(c, status, refusal(status), true);
                return true;
            }
            if (!screen(c)) return true;  // refused before its body is read
            c.haveHead = true;
        }
        if (c.in.size() < size_t(c.request.contentLength)) return true;
        const std::string body = c.in.substr(0, size_t(c.request.contentLength));
        c.in.erase(0, size_t(c.request.contentLength));
        c.haveHead = false;
        c.closeAfter = !c.request.keepAlive;
        answer(c, body);
        if (writeTo(c) && !c.writing()) return takeRequests(c);
        return true;
    }

    static const char* refusal(int status) {
        switch (status) {
            case 411: return "a body needs a Content-Length (chunked bodies are not taken)";
            case 413: return "the body is longer than a settings block";
            case 505: return "HTTP/1.1 only";
            default: return "a malformed request";
        }
    }

    void respond(Connection& c, int status, const std::string& type, const std::string& body, int64_t fileBytes = 0,
                 bool headOnly = false, const std::string& policy = kDefaultPolicy) {
        std::ostringstream head;
        head << "HTTP/1.1 " << status << ' ' << httpReason(status) << "\r\n"
             << "Content-Type: " << type << "\r\n"
             << "Content-Length: " << (fileBytes ? fileBytes : int64_t(body.size())) << "\r\n"
             << "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n"
             << "X-Frame-Options: DENY\r\nContent-Security-Policy: " << policy << "\r\n" << c.extraHead
             << "Connection: " << (c.closeAfter ? "close" : "keep-alive") << "\r\n\r\n";
        c.extraHead.clear();
        c.out = head.str();
        if (!headOnly) {
            c.out += body;
            c.fileAt = 0;
            c.fileEnd = fileBytes;
        }
        c.outAt = 0;
    }

    // The clip whole, or the one byte range the page asks for ("Range:
    // bytes=A-B", "bytes=A-"), so a long clip plays from where it is needed
    // without the page holding all of it. Any other range is refused (416).
    void serveClip(Connection& c, bool headOnly) {
        const std::string* range = c.request.header("range");
        if (!range) return respond(c, 200, "audio/wav", "", clipBytes_, headOnly);
        int64_t from = -1, to = -1;
        const std::string& r = *range;
        const size_t dash = r.find('-');
        auto digits = [](const std::string& t) {
            return !t.empty() && t.size() <= 18 && t.find_first_not_of("0123456789") == std::string::npos;
        };
        if (r.compare(0, 6, "bytes=") == 0 && dash != std::string::npos) {
            const std::string a = r.substr(6, dash - 6), b = r.substr(dash + 1);
            if (digits(a) && (b.empty() || digits(b))) {
                from = int64_t(std::stoll(a));
                to = b.empty() ? clipBytes_ - 1 : std::min<int64_t>(int64_t(std::stoll(b)), clipBytes_ - 1);
            }
        }
        if (from < 0 || from > to) {
            c.extraHead = "Content-Range: bytes */" + std::to_string(clipBytes_) + "\r\n";
            return refuse(c, 416, "the clip has bytes 0-" + std::to_string(clipBytes_ - 1) + " (one range, bytes=A-B)");
        }
        c.extraHead = "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" +
                      std::to_string(clipBytes_) + "\r\n";
        respond(c, 206, "audio/wav", "", to - from + 1, headOnly);
        c.fileAt = from;
        c.fileEnd = headOnly ? from : to + 1;
    }

    void refuse(Connection& c, int status, const std::string& why, bool close = false) {
        if (close) c.closeAfter = true;
        respond(c, status, "text/plain; charset=utf-8", why + "\n");
    }

    // Every request passes here first. A request for another host name (a name
    // rebound to this address), from another page's origin, or without the
    // token is refused before its body is read; the connection then closes.
    bool screen(Connection& c) {
        const HttpRequest& r = c.request;
        const std::string* host = r.header("host");
        const std::string* origin = r.header("origin");
        const bool changes = r.method != "GET" && r.method != "HEAD";
        const std::string p = prefix();
        const char* why = nullptr;
        if (!host || *host != host_) why = "forbidden: this server answers only to its own address";
        else if (origin ? *origin != origin_ : changes) why = "forbidden: not the editor's page";
        else if (r.target.size() < p.size() || !sameSecret(r.target.substr(0, p.size()), p))
            why = "forbidden: the address lacks the session's token";
        if (why) {
            refuse(c, 403, why, true);
            return false;
        }
        const std::string rest = r.target.substr(p.size());
        const bool known = rest.empty() || rest == "api/session" || rest == "api/block" || rest == "api/clip" ||
                           rest == "api/done" || rest == "api/cancel";
        if (!known) {
            refuse(c, 404, "not found", true);
            return false;
        }
        const bool allowed = changes ? (r.method == "PUT" && rest == "api/block") ||
                                           (r.method == "POST" && (rest == "api/done" || rest == "api/cancel"))
                                     : rest != "api/done" && rest != "api/cancel";
        if (!allowed) {
            refuse(c, 405, "method not allowed", true);
            return false;
        }
        return true;
    }

    void answer(Connection& c, const std::string& body) {
        const HttpRequest& r = c.request;
        const std::string rest = r.target.substr(prefix().size());
        const bool head = r.method == "HEAD";
        if (r.method == "PUT") return saveBlock(c, body);
        if (r.method == "POST") return end(c, rest == "api/done" ? "done" : "cancel");
        if (rest == "api/session") {
            std::ostringstream json;
            json << "{\"block\":" << jsonString(leafOf(setup_.blockPath))
                 << ",\"newBlock\":" << (setup_.blockIsNew ? "true" : "false")
                 << ",\"clip\":" << (setup_.clipPath.empty() ? "null" : jsonString(leafOf(setup_.clipPath)))
                 << ",\"fps\":[" << setup_.fpsNum << "," << setup_.fpsDen << "]"
                 << ",\"server\":true}";
            respond(c, 200, "application/json", json.str(), 0, head);
        } else if (rest == "api/block") {
            respond(c, 200, "application/octet-stream", std::string(block_.begin(), block_.end()), 0, head);
        } else if (rest == "api/clip") {
            if (clip_ < 0) return refuse(c, 404, "no clip");
            serveClip(c, head);
        } else {
            // The page carries its scripts, styles, pictures and the module
            // inline: nothing else is served. Once it has been fetched the
            // private page that led here has done its work.
            launcher_.remove();
            respond(c, 200, "text/html; charset=utf-8", std::string(setup_.page.begin(), setup_.page.end()), 0, head,
                    pagePolicy_);
        }
    }

    // The block on disk is still what this editor opened or last wrote: a
    // save does not overwrite what another editor or program wrote meanwhile.
    bool blockUnchangedOnDisk() const {
        if (access(setup_.blockPath.c_str(), F_OK) != 0) return onDisk_.empty();
        std::vector<uint8_t> now;
        std::string error;
        return readWholeFile(setup_.blockPath, now, error) && now == onDisk_ && !onDisk_.empty();
    }

    // The page's Save: exactly one settings block of a known layout, written
    // over the block the editor was started on (a temporary, then a rename).
    void saveBlock(Connection& c, const std::string& body) {
        if (body.size() != size_t(kSettingsBlockBytes)) return refuse(c, 400, "a settings block is 16384 bytes");
        const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
        if (get(bytes, block::layoutVersion) != kLayoutVersion)
            return refuse(c, 400, "not a settings block of layout version 11");
        if (!blockUnchangedOnDisk())
            return refuse(c, 409,
                          leafOf(setup_.blockPath) + " was changed on disk since the editor opened it (another editor "
                          "or program): not written; Export block keeps this work as a download");
        std::vector<uint8_t> next(bytes, bytes + kSettingsBlockBytes);
        std::string error;
        if (!writeWholeFile(setup_.blockPath, next, error)) {
            std::fprintf(stderr, "corvantine: %s: cannot write: %s\n", setup_.blockPath.c_str(), error.c_str());
            return refuse(c, 500, "cannot write the block: " + error);
        }
        onDisk_ = next;
        block_ = std::move(next);
        std::printf("wrote %s: %d path points\n", setup_.blockPath.c_str(), get(block_.data(), block::pointCount));
        std::fflush(stdout);
        respond(c, 200, "application/json", "{\"saved\":true}");
    }

    void end(Connection& c, const char* how) {
        c.closeAfter = true;
        respond(c, 200, "application/json", "{\"ended\":true}");
        end(how);
    }

    void end(const char* how) {
        ended_ = true;
        std::printf("editor: %s\n", how);
        std::fflush(stdout);
    }

    const EditServerSetup& setup_;
    const std::string token_;
    const std::string pagePolicy_;
    std::vector<uint8_t> block_;   // what the page is served: as opened, then as last saved
    std::vector<uint8_t> onDisk_;  // the file as this editor last saw it (empty: no file)
    int listener_ = -1;
    int signals_ = -1;
    int clip_ = -1;
    int64_t clipBytes_ = 0;
    int port_ = 0;
    std::string host_, origin_;
    std::list<Connection> connections_;
    LauncherPage launcher_;
    bool ended_ = false;
    int signal_ = 0;  // the signal that ended the editor, or 0
};

}  // namespace

std::string sessionToken() {
    uint8_t random[16];
    size_t got = 0;
    while (got < sizeof random) {
        const ssize_t n = getrandom(random + got, sizeof random - got, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return "";
        }
        got += size_t(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (const uint8_t b : random) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

std::string editorPageBeside(const std::string& programPath) {
    const std::string here = folderOf(programPath);
    for (const char* relative : {"../share/corvantine/editor.html", "../../wasm/bin/editor.html"}) {
        const std::string path = here + relative;
        if (access(path.c_str(), R_OK) == 0) return path;
    }
    return "";
}

int serveEditor(const EditServerSetup& setup) {
    const std::string token = sessionToken();
    if (token.empty()) {
        std::fprintf(stderr, "corvantine: the system's random source cannot be read\n");
        return 1;
    }
    EditServer server(setup, token);
    return server.run();
}

}  // namespace corv
