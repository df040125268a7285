#!/usr/bin/env python3
"""`corvantine edit --no-open`'s server, driven over raw HTTP on loopback.

Usage: edit_server.py TOOL

Each case starts the tool in a scratch folder, reads the address it prints and
sends requests a page, another site or a broken client would send: it must
listen on 127.0.0.1 only, answer 403 without the token, to a foreign Host or
Origin, bound bodies (413), refuse malformed ones (400) and stay up, write only
its own block, and end on Done or Cancel leaving the block as the page left it.
"""
import http.client
import os
import re
import socket
import struct
import subprocess
import sys
import tempfile
import time

TOOL = os.path.abspath(sys.argv[1])
# The page itself is the WebAssembly build's; a stand-in serves here.
PAGE = tempfile.NamedTemporaryFile(suffix=".html", delete=False)
PAGE.write(b"<!doctype html><title>stand-in page</title>")
PAGE.close()
ENV = dict(os.environ, CORV_EDITOR_PAGE=PAGE.name)
BLOCK_BYTES = 16384
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


class Editor:
    def __init__(self, folder, *args):
        self.folder = folder
        self.proc = subprocess.Popen([TOOL, "edit", *args, "--no-open"], cwd=folder, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, env=ENV)
        line = self.proc.stdout.readline()
        m = re.search(r"http://127\.0\.0\.1:(\d+)(/[0-9a-f]{32}/)", line)
        if not m:
            self.proc.kill()
            raise SystemExit("no address printed: %r %r" % (line, self.proc.stderr.read()))
        self.port = int(m.group(1))
        self.prefix = m.group(2)
        self.origin = "http://127.0.0.1:%d" % self.port

    def request(self, method, path, body=None, headers=None, host=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        conn.putheader("Host", host if host is not None else "127.0.0.1:%d" % self.port)
        for k, v in (headers or {}).items():
            conn.putheader(k, v)
        if body is not None:
            conn.putheader("Content-Length", str(len(body)))
        conn.endheaders()
        if body is not None:
            conn.send(body)
        r = conn.getresponse()
        data = r.read()
        conn.close()
        return r.status, data

    def raw(self, data):
        """Bytes as a broken client sends them; the status of the answer (0: none)."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            s.sendall(data)
            try:
                answer = s.recv(200)
            except (socket.timeout, ConnectionResetError):
                return 0
        m = re.match(rb"HTTP/1\.[01] (\d{3})", answer)
        return int(m.group(1)) if m else 0

    def end(self, how):
        status, _ = self.request("POST", self.prefix + "api/" + how, b"", {"Origin": self.origin})
        try:
            code = self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = None
        return status, code


def listening_address(port):
    """The local address of the listening socket on `port`, from the kernel's tables."""
    addresses = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        if not os.path.exists(table):
            continue
        with open(table) as f:
            for line in f.readlines()[1:]:
                local, state = line.split()[1], line.split()[3]
                address, p = local.split(":")
                if int(p, 16) == port and state == "0A":
                    addresses.append(address)
    return addresses


def block_with(points):
    """A layout-11 block as `corvantine new` writes it, its point count set."""
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "b")
        subprocess.run([TOOL, "new", path, "--quiet"], check=True)
        data = bytearray(open(path, "rb").read())
    data[16:18] = struct.pack("<h", points)  # pointCount
    return bytes(data)


def point_count(block):
    return struct.unpack_from("<h", block, 16)[0]


def main():
    with tempfile.TemporaryDirectory() as folder:
        ed = Editor(folder, "new.blk")
        p, o = ed.prefix, ed.origin

        # Loopback only: the listening socket is bound to 127.0.0.1.
        check(listening_address(ed.port) == ["0100007F"], "listens on 127.0.0.1 only: %s" % listening_address(ed.port))

        status, page = ed.request("GET", p)
        check(status == 200 and b"<!doctype" in page.lower(), "the page with the token")
        status, session = ed.request("GET", p + "api/session")
        check(status == 200 and b'"block":"new.blk"' in session and b'"newBlock":true' in session, "session %r" % session)
        status, opened = ed.request("GET", p + "api/block")
        check(status == 200 and len(opened) == BLOCK_BYTES, "the new block served")

        # 403: no token, a wrong token, a foreign Host (DNS rebinding), a foreign Origin.
        wrong = "/" + "0" * 32 + "/"
        for method, path, headers, host, what in [
            ("GET", "/", {}, None, "no token"),
            ("GET", "/index.html", {}, None, "no token, an asset"),
            ("GET", wrong, {}, None, "a wrong token"),
            ("GET", p[:-2] + "/", {}, None, "a token one digit short"),
            ("GET", p, {}, "attacker.example:%d" % ed.port, "a rebound host name"),
            ("GET", p, {}, "localhost:%d" % ed.port, "another name for the address"),
            ("GET", p, {}, "", "an empty Host"),
            ("GET", p + "api/block", {"Origin": "http://attacker.example"}, None, "a foreign origin reading"),
            ("PUT", p + "api/block", {"Origin": "http://attacker.example"}, None, "a foreign origin writing"),
            ("PUT", p + "api/block", {}, None, "a write without an Origin"),
            ("POST", p + "api/done", {"Origin": "http://127.0.0.1:%d" % (ed.port + 1)}, None, "another port's page"),
            ("PUT", wrong + "api/block", {"Origin": o}, None, "a write with a wrong token"),
        ]:
            body = block_with(3) if method != "GET" else None
            status, _ = ed.request(method, path, body, headers, host)
            check(status == 403, "%s gets 403, not %d" % (what, status))
        check(not os.path.exists(os.path.join(folder, "new.blk")), "nothing refused was written")

        # Bodies: bounded (413), malformed (400); the server stays up after each.
        for body, want, what in [
            (block_with(3) + b"x", 413, "a block and one byte more"),
            (b"x" * (4 << 20), 413, "4 MiB"),
            (b"", 400, "an empty body"),
            (block_with(3)[:-1], 400, "a block one byte short"),
            (bytes(BLOCK_BYTES), 400, "16384 bytes of no layout version"),
        ]:
            try:
                status, _ = ed.request("PUT", p + "api/block", body, {"Origin": o})
            except (ConnectionResetError, BrokenPipeError):
                status = 413 if want == 413 else 0  # refused before the body was read
            check(status == want, "%s gets %d, not %d" % (what, want, status))
        for data, what in [
            (b"GARBAGE\r\n\r\n", "a request line that is no request"),
            (b"GET " + p.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % ed.port + b"X: " + b"y" * 20000 +
             b"\r\n\r\n", "a header longer than the server takes"),
            (b"PUT " + p.encode() + b"api/block HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: %s\r\n" % (ed.port, o.encode())
             + b"Content-Length: -5\r\n\r\n", "a negative length"),
            (b"PUT " + p.encode() + b"api/block HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: %s\r\n" % (ed.port, o.encode())
             + b"Transfer-Encoding: chunked\r\n\r\nzz\r\n", "a broken chunk"),
        ]:
            status = ed.raw(data)
            check(status in (400, 413, 431, 0) and ed.proc.poll() is None, "%s: answered %d, server up" % (what, status))
            check(ed.request("GET", p + "api/session")[0] == 200, "still serving after %s" % what)

        # Only its own block: no name from the page reaches the disk.
        for method, path in [("PUT", p + "api/block/../../elsewhere"), ("PUT", p + "elsewhere.blk"),
                             ("PUT", p + "api/block?path=elsewhere.blk"), ("GET", p + "../" + "new.blk"),
                             ("GET", p + "%2e%2e%2fnew.blk")]:
            status, _ = ed.request(method, path, block_with(5) if method == "PUT" else None, {"Origin": o})
            check(status != 200 or path.endswith("?path=elsewhere.blk"), "%s %s refused (%d)" % (method, path, status))
        check(sorted(os.listdir(folder)) in ([], ["new.blk"]), "no other file: %s" % os.listdir(folder))

        status, _ = ed.request("PUT", p + "api/block", block_with(7), {"Origin": o})
        check(status == 200, "a block saved")
        check(open(os.path.join(folder, "new.blk"), "rb").read() == block_with(7), "the saved bytes on disk")
        check(sorted(os.listdir(folder)) == ["new.blk"], "only the block: %s" % os.listdir(folder))
        status, code = ed.end("done")
        check(status == 200 and code == 0, "Done ends the editor with 0 (%s, %s)" % (status, code))

        # Cancel writes nothing: the block stays as it was.
        before = open(os.path.join(folder, "new.blk"), "rb").read()
        ed = Editor(folder, "new.blk")
        status, opened = ed.request("GET", ed.prefix + "api/block")
        check(point_count(opened) == 7, "an existing block is opened")
        status, code = ed.end("cancel")
        check(code == 0 and open(os.path.join(folder, "new.blk"), "rb").read() == before, "Cancel leaves the block")

        # A clip the tool refuses ends the command with the tool's own message.
        open(os.path.join(folder, "bad.wav"), "wb").write(b"RIFF\x04\x00\x00\x00WAVE")
        r = subprocess.run([TOOL, "edit", "x.blk", "--clip", "bad.wav", "--no-open"], cwd=folder, capture_output=True,
                           text=True, timeout=10, env=ENV)
        check(r.returncode == 1 and r.stderr.startswith("corvantine: bad.wav: "), "a bad clip: %r" % r.stderr)
        r = subprocess.run([TOOL, "edit", "--no-open"], cwd=folder, capture_output=True, text=True, timeout=10)
        check(r.returncode == 2 and "Try" in r.stderr, "no block: usage")

    os.unlink(PAGE.name)
    print("edit server: %s" % ("%d checks failed" % len(failures) if failures else "every check held"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
