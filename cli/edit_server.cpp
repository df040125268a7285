#include "cli/edit_server.h"

#include <httplib.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/settings_block.h"
#include "files/file_io.h"

extern char** environ;

namespace corv {

namespace {

constexpr const char* kLoopback = "127.0.0.1";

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

void openInBrowser(const std::string& url) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(display && *display) && !(wayland && *wayland)) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ) == 0) {
        // xdg-open hands the address to the browser and ends; reap it so no zombie stays.
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
    }
    posix_spawn_file_actions_destroy(&actions);
}

class EditServer {
public:
    EditServer(const EditServerSetup& setup, std::string token) : setup_(setup), token_(std::move(token)) {}

    int run() {
        // Nothing the page sends is larger than a settings block.
        server_.set_payload_max_length(size_t(kSettingsBlockBytes));
        server_.set_pre_routing_handler(
            [this](const httplib::Request& req, httplib::Response& res) { return screen(req, res); });
        server_.Put(prefix() + "api/block",
                    [this](const httplib::Request& req, httplib::Response& res) { saveBlock(req, res); });
        server_.Post(prefix() + "api/done", [this](const httplib::Request&, httplib::Response& res) {
            finish(res, "done");
        });
        server_.Post(prefix() + "api/cancel", [this](const httplib::Request&, httplib::Response& res) {
            finish(res, "cancel");
        });
        server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content("internal error\n", "text/plain");
        });

        if (setup_.port == 0) {
            port_ = server_.bind_to_any_port(kLoopback);
            if (port_ <= 0) return failure("no free port on 127.0.0.1");
        } else {
            port_ = setup_.port;
            if (!server_.bind_to_port(kLoopback, port_))
                return failure("cannot listen on 127.0.0.1:" + std::to_string(port_) + " (in use?)");
        }
        host_ = std::string(kLoopback) + ":" + std::to_string(port_);
        origin_ = "http://" + host_;
        const std::string url = origin_ + prefix();
        std::printf("editing %s at %s\n(Done or Cancel in the page ends the editor; so does Ctrl-C)\n",
                    setup_.blockPath.c_str(), url.c_str());
        std::fflush(stdout);
        if (setup_.openBrowser) openInBrowser(url);
        server_.listen_after_bind();
        return 0;
    }

private:
    std::string prefix() const { return "/" + token_ + "/"; }

    static int failure(const std::string& message) {
        std::fprintf(stderr, "corvantine: %s\n", message.c_str());
        return 1;
    }

    static void refuse(httplib::Response& res, int status, const char* why) {
        res.status = status;
        res.set_content(std::string(why) + "\n", "text/plain; charset=utf-8");
    }

    static void commonHeaders(httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("X-Frame-Options", "DENY");
    }

    // Every request passes here first. A request for another host name (a name
    // rebound to this address), from another page's origin, or without the
    // token gets 403 before anything is read or served.
    httplib::Server::HandlerResponse screen(const httplib::Request& req, httplib::Response& res) {
        using HR = httplib::Server::HandlerResponse;
        commonHeaders(res);
        if (req.get_header_value("Host") != host_) {
            refuse(res, 403, "forbidden: this server answers only to its own address");
            return HR::Handled;
        }
        const bool changes = req.method != "GET" && req.method != "HEAD";
        if (req.has_header("Origin") ? req.get_header_value("Origin") != origin_ : changes) {
            refuse(res, 403, "forbidden: not the editor's page");
            return HR::Handled;
        }
        const std::string p = prefix();
        if (req.path.size() < p.size() || !sameSecret(req.path.substr(0, p.size()), p)) {
            refuse(res, 403, "forbidden: the address lacks the session's token");
            return HR::Handled;
        }
        const std::string rest = req.path.substr(p.size());
        if (changes) {
            if (rest == "api/block" || rest == "api/done" || rest == "api/cancel") return HR::Unhandled;
            refuse(res, 405, "method not allowed");
            return HR::Handled;
        }
        serveGet(rest, res);
        return HR::Handled;
    }

    void serveGet(const std::string& rest, httplib::Response& res) {
        if (rest == "api/session") {
            std::ostringstream json;
            json << "{\"block\":" << jsonString(leafOf(setup_.blockPath))
                 << ",\"newBlock\":" << (setup_.blockIsNew ? "true" : "false")
                 << ",\"clip\":" << (setup_.clipPath.empty() ? "null" : jsonString(leafOf(setup_.clipPath)))
                 << ",\"server\":true}";
            res.set_content(json.str(), "application/json");
        } else if (rest == "api/block") {
            std::lock_guard<std::mutex> lock(blockMutex_);
            res.set_content(reinterpret_cast<const char*>(block_.data()), block_.size(), "application/octet-stream");
        } else if (rest == "api/clip") {
            if (setup_.clipPath.empty()) return refuse(res, 404, "no clip");
            const std::vector<uint8_t>* clip = &setup_.clipBytes;
            res.set_content_provider(clip->size(), "audio/wav",
                                     [clip](size_t offset, size_t length, httplib::DataSink& sink) {
                                         sink.write(reinterpret_cast<const char*>(clip->data()) + offset, length);
                                         return true;
                                     });
        } else if (rest.empty()) {
            // The page carries its scripts, styles, pictures and the module
            // inline: nothing else is served.
            res.set_content(reinterpret_cast<const char*>(setup_.page.data()), setup_.page.size(),
                            "text/html; charset=utf-8");
        } else {
            refuse(res, 404, "not found");
        }
    }

    // The page's Save: exactly one settings block of a known layout, written
    // over the block the editor was started on (a temporary, then a rename).
    void saveBlock(const httplib::Request& req, httplib::Response& res) {
        if (req.body.size() != size_t(kSettingsBlockBytes))
            return refuse(res, 400, "a settings block is 16384 bytes");
        const auto* bytes = reinterpret_cast<const uint8_t*>(req.body.data());
        const int16_t version = get(bytes, block::layoutVersion);
        if (version != kLayoutVersion) return refuse(res, 400, "not a settings block of layout version 11");
        std::lock_guard<std::mutex> lock(blockMutex_);
        std::vector<uint8_t> next(bytes, bytes + kSettingsBlockBytes);
        std::string error;
        if (!writeWholeFile(setup_.blockPath, next, error)) {
            std::fprintf(stderr, "corvantine: %s: cannot write: %s\n", setup_.blockPath.c_str(), error.c_str());
            return refuse(res, 500, ("cannot write the block: " + error).c_str());
        }
        block_ = std::move(next);
        std::printf("wrote %s: %d path points\n", setup_.blockPath.c_str(), get(block_.data(), block::pointCount));
        std::fflush(stdout);
        res.set_content("{\"saved\":true}", "application/json");
    }

    void finish(httplib::Response& res, const char* how) {
        res.set_content("{\"ended\":true}", "application/json");
        if (ending_.exchange(true)) return;
        std::printf("editor: %s\n", how);
        std::fflush(stdout);
        // Stopped from another thread, so this answer still goes out before the
        // server closes.
        std::thread([this] { server_.stop(); }).detach();
    }

    const EditServerSetup& setup_;
    const std::string token_;
    httplib::Server server_;
    int port_ = 0;
    std::string host_, origin_;
    std::mutex blockMutex_;
    std::vector<uint8_t> block_ = setup_.block;
    std::atomic<bool> ending_{false};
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
