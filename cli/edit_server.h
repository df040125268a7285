#pragma once
// The editor page's server for `corvantine edit` on Linux: HTTP on 127.0.0.1
// only, every request carrying the session's random token in its path, the
// Host and Origin headers held to the server's own address (a page from
// another site, or a name rebound to this machine, gets 403), bodies bounded
// by the one thing the page may send (a settings block). It writes only the
// block it was started on, never a path the page names, and after Done or
// Cancel nothing at all: it closes every connection and returns.
//
// The token is never on a command line: the browser is given a private page
// (mode 0600 in a folder of mode 0700) that passes it on, removed as soon as
// the editor's page has been fetched.
#include <cstdint>
#include <string>
#include <vector>

namespace corv {

struct EditServerSetup {
    std::string blockPath;          // the one file the server writes
    std::vector<uint8_t> block;     // what the page opens: the file's bytes after setup, or a new block
    std::vector<uint8_t> onDisk;    // the file's bytes as read (empty: it did not exist)
    bool blockIsNew = false;        // the file did not exist
    std::string clipPath;           // empty: no clip; served from the file as the page asks
    std::vector<uint8_t> page;      // the editor page: one file, everything inlined
    int32_t fpsNum = 25, fpsDen = 1;  // the project's frame rate, for the MLT export (--fps)
    int port = 0;                   // 0: a free port
    bool openBrowser = true;        // xdg-open the private page when a display is there
};

// Serves until the page says Done or Cancel (or the process gets SIGINT,
// SIGTERM or SIGHUP). Returns the exit status: 0, or 1 when the port cannot
// be had or the clip cannot be opened.
int serveEditor(const EditServerSetup& setup);

// The token of one session: 128 bits from the system's random source, as 32
// hexadecimal digits. Empty when the source cannot be read.
std::string sessionToken();

// Where the editor page lives for a program at `programPath`: installed, its
// ../share/corvantine/editor.html; in the build tree, the WebAssembly build's
// (build/native/bin/ beside build/wasm/bin/). The first that exists, or "".
std::string editorPageBeside(const std::string& programPath);

}  // namespace corv
