#!/usr/bin/env python3
"""`corvantine edit --no-open`'s server, driven over raw HTTP on loopback.

Usage: edit_server.py TOOL

Each case starts the tool in a scratch folder, reads the address it prints and
sends requests a page, another site or a broken client would send: it must
listen on 127.0.0.1 only, answer 403 without the token, to a foreign Host or
Origin, bound bodies (413), refuse chunked (411) and malformed ones (400) and
stay up, keep serving beside connections that trickle or idle, write only its
own block (and not over another's change), refuse a port another editor holds,
end on Done or Cancel leaving the block as the page left it and answering
nothing after, and open the browser on a private page so that the token is on
no command line.
"""
import functools
import http.client
import json
import os
import re
import socket
import stat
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
        self.host = None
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
            try:
                s.sendall(data)
                answer = s.recv(200)
            except (socket.timeout, ConnectionResetError, BrokenPipeError):
                return 0
        return status_of(answer)

    def head(self, method, path, origin=True, length=None, extra=b""):
        """A request head as bytes, as the page's browser sends it."""
        h = b"%s %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % (method.encode(), path.encode(), self.port)
        if origin:
            h += b"Origin: %s\r\n" % self.origin.encode()
        if length is not None:
            h += b"Content-Length: %d\r\n" % length
        return h + extra + b"\r\n"

    def end(self, how):
        status, _ = self.request("POST", self.prefix + "api/" + how, b"", {"Origin": self.origin})
        try:
            code = self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = None
        return status, code


def status_of(answer):
    m = re.match(rb"HTTP/1\.[01] (\d{3})", answer)
    return int(m.group(1)) if m else 0


def read_answer(sock):
    """One whole answer from a kept-alive connection: (status, body); (0, b"") when the server closed it."""
    data = b""
    while b"\r\n\r\n" not in data:
        try:
            got = sock.recv(65536)
        except ConnectionResetError:
            got = b""
        if not got:
            return 0, b""
        data += got
    head, _, body = data.partition(b"\r\n\r\n")
    length = int(re.search(rb"Content-Length: (\d+)", head).group(1))
    while len(body) < length:
        body += sock.recv(65536)
    return status_of(head), body


def closed_by_server(sock):
    try:
        return sock.recv(1) == b""
    except ConnectionResetError:
        return True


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


def cases_after_the_end(folder):
    """Cancel and Done are final: a kept-alive connection is closed, a Save on it reaches nothing."""
    for how in ("cancel", "done"):
        block = os.path.join(folder, "final.blk")
        subprocess.run([TOOL, "new", block, "--quiet"], check=True)
        before = open(block, "rb").read()
        ed = Editor(folder, "final.blk")
        kept = socket.create_connection(("127.0.0.1", ed.port), timeout=10)
        kept.sendall(ed.head("GET", ed.prefix + "api/session"))
        check(read_answer(kept)[0] == 200, "a kept-alive connection is served")
        other = socket.create_connection(("127.0.0.1", ed.port), timeout=10)
        other.sendall(ed.head("POST", ed.prefix + "api/" + how, length=0))
        check(read_answer(other)[0] == 200, "%s answered" % how)
        check(closed_by_server(other), "the connection that ended the editor is closed")
        check(closed_by_server(kept), "after %s the kept-alive connection is closed" % how)
        try:
            kept.sendall(ed.head("PUT", ed.prefix + "api/block", length=BLOCK_BYTES) + block_with(9))
        except (BrokenPipeError, ConnectionResetError):
            pass
        try:
            code = ed.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            ed.proc.kill()
            code = None
        check(code == 0, "%s ends the command (%s)" % (how, code))
        check(open(block, "rb").read() == before, "a Save after %s writes nothing" % how)
        kept.close()
        other.close()
        os.unlink(block)


def cases_port_in_use(folder):
    ed = Editor(folder, "first.blk")
    r = subprocess.run([TOOL, "edit", "second.blk", "--no-open", "--port", str(ed.port)], cwd=folder,
                       capture_output=True, text=True, timeout=10, env=ENV)
    check(r.returncode == 1 and r.stderr.count("\n") == 1 and "in use" in r.stderr and r.stdout == "",
          "a second editor on a held port: one line, exit 1 (%d, %r)" % (r.returncode, r.stderr))
    check(ed.request("GET", ed.prefix + "api/session")[0] == 200, "the first editor keeps its port")
    ed.end("cancel")


def cases_bodies_and_slow_clients(folder):
    ed = Editor(folder, "slow.blk")
    p = ed.prefix
    # A chunked body is refused from its head (the page always sends a length), 200 MB or not.
    with socket.create_connection(("127.0.0.1", ed.port), timeout=10) as s:
        s.sendall(ed.head("PUT", p + "api/block", extra=b"Transfer-Encoding: chunked\r\n"))
        chunk = b"100000\r\n" + b"x" * 0x100000 + b"\r\n"
        sent = 0
        try:
            for _ in range(200):
                s.sendall(chunk)
                sent += 1
        except (BrokenPipeError, ConnectionResetError, socket.timeout):
            pass
        try:
            answer = s.recv(200)
        except ConnectionResetError:
            answer = b""
    check(sent < 200, "a chunked body past the bound is not read (%d MiB taken)" % sent)
    check(status_of(answer) in (411, 0), "a chunked body is refused: %r" % answer[:40])
    check(ed.request("GET", p + "api/session")[0] == 200, "still serving after a chunked body")

    # Trickling and silent connections, more than the server holds at once,
    # while the page's own requests go on being answered.
    tricklers = []
    for i in range(100):
        s = socket.create_connection(("127.0.0.1", ed.port), timeout=15)
        s.sendall(b"GET " + p.encode() + b"api/session HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Slow: " % ed.port)
        tricklers.append(s)
    started = time.monotonic()
    served = 0
    while time.monotonic() - started < 3:
        for s in tricklers[:20]:
            try:
                s.sendall(b"y")
            except OSError:
                pass
        served += ed.request("GET", p + "api/session")[0] == 200
        served += ed.request("GET", p + "api/block")[0] == 200
        time.sleep(0.2)
    check(served >= 20, "the page's requests served beside 100 trickling connections (%d)" % served)
    # A connection that never finishes its request is dropped at its deadline.
    last = tricklers[-1]
    check(closed_by_server(last), "an unfinished request's connection is closed in the end")
    for s in tricklers:
        s.close()
    check(ed.request("GET", p + "api/session")[0] == 200, "serving after the slow connections")
    ed.end("cancel")


def cases_clip_ranges(folder):
    """The clip whole, or one byte range of it (206 with its Content-Range); any other range is refused (416)."""
    frames = 5000
    data = bytes((i * 7) & 0xFF for i in range(frames * 4))
    head = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 2, 44100,
                                                                                     44100 * 4, 4, 16)
    wav = head + b"data" + struct.pack("<I", len(data)) + data
    open(os.path.join(folder, "r.wav"), "wb").write(wav)
    ed = Editor(folder, "r.blk", "--clip", "r.wav")
    url = ed.prefix + "api/clip"
    status, whole = ed.request("GET", url)
    check(status == 200 and whole == wav, "the clip whole (%d, %d bytes)" % (status, len(whole)))
    for ask, want in [("bytes=0-43", wav[:44]), ("bytes=44-1043", wav[44:1044]), ("bytes=%d-" % (len(wav) - 10), wav[-10:]),
                      ("bytes=100-999999999", wav[100:])]:
        conn = http.client.HTTPConnection("127.0.0.1", ed.port, timeout=10)
        conn.putrequest("GET", url, skip_host=True, skip_accept_encoding=True)
        conn.putheader("Host", "127.0.0.1:%d" % ed.port)
        conn.putheader("Range", ask)
        conn.endheaders()
        r = conn.getresponse()
        body = r.read()
        check(r.status == 206 and body == want and r.getheader("Content-Range", "").endswith("/%d" % len(wav)),
              "%s: %d, %d bytes, %r" % (ask, r.status, len(body), r.getheader("Content-Range")))
        conn.close()
    for ask in ["bytes=%d-" % len(wav), "bytes=10-5", "bytes=-5", "bytes=0-1,5-9", "lines=0-4", "bytes=x-4"]:
        status, _ = ed.request("GET", url, None, {"Range": ask})
        check(status == 416, "%s refused with 416, not %d" % (ask, status))
    check(ed.request("GET", ed.prefix + "api/session")[0] == 200, "serving after the ranges")
    ed.end("cancel")


def cases_changed_on_disk(folder):
    """Two editors on one block: the later Save does not overwrite the earlier's work unseen."""
    subprocess.run([TOOL, "new", os.path.join(folder, "shared.blk"), "--quiet"], check=True)
    one, two = Editor(folder, "shared.blk"), Editor(folder, "shared.blk")
    check(one.request("PUT", one.prefix + "api/block", block_with(5), {"Origin": one.origin})[0] == 200,
          "the first editor saves")
    check(one.request("PUT", one.prefix + "api/block", block_with(6), {"Origin": one.origin})[0] == 200,
          "and saves again over its own save")
    status, why = two.request("PUT", two.prefix + "api/block", block_with(7), {"Origin": two.origin})
    check(status == 409 and b"changed on disk" in why, "the second editor's Save refused: %d %r" % (status, why))
    check(point_count(open(os.path.join(folder, "shared.blk"), "rb").read()) == 6, "the first editor's work kept")
    one.end("done")
    two.end("cancel")


SCANNER = r"""
import json, os, sys, select
seen = set()
while not select.select([sys.stdin], [], [], 0)[0]:
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                seen.add(open("/proc/%s/cmdline" % pid, "rb").read().replace(b"\0", b" ").decode("utf-8", "replace"))
            except OSError:
                pass
print(json.dumps(sorted(seen)))
"""


NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


@functools.lru_cache(maxsize=None)
def as_another_user():
    """The prefix that runs a command as `nobody` (as root), or [] (as any other user, whose view of
    /proc/*/cmdline is the same as another user's). A root whose own folders `nobody` cannot enter
    (a chroot in a private temporary folder) cannot run even python as `nobody`: there the scan runs
    as root, which sees every command line too, and says so."""
    if os.geteuid() != 0:
        return []
    try:
        usable = subprocess.run(NOBODY + [sys.executable, "-c", "pass"], capture_output=True, cwd="/").returncode == 0
    except OSError:
        usable = False
    if not usable:
        print("note: `nobody` cannot run %s here (its folders are closed to other users); the scan runs as root"
              % sys.executable)
        return []
    return NOBODY


def cases_token_on_no_command_line(folder):
    """Started with a display, the editor opens a private page: its token appears on no command line."""
    bin_dir = os.path.join(folder, "bin")
    os.mkdir(bin_dir)
    opened = os.path.join(folder, "opened")
    with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
        # A browser's start: the argument recorded, and a second's life with it so the scan sees it.
        f.write('#!/bin/sh\nprintf "%%s" "$1" > "%s"\nexec "%s" -c "import time; time.sleep(1)" "$1"\n'
                % (opened, sys.executable))
    os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
    runtime = tempfile.mkdtemp()
    os.chmod(runtime, 0o755)  # others may enter it: the private folder must still hold
    scanner = subprocess.Popen(as_another_user() + [sys.executable, "-c", SCANNER], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True, cwd="/")
    env = dict(ENV, PATH=bin_dir + os.pathsep + os.environ["PATH"], DISPLAY=":99", XDG_RUNTIME_DIR=runtime)
    proc = subprocess.Popen([TOOL, "edit", "private.blk"], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, env=env)
    line = proc.stdout.readline()
    check("http" not in line and "file://" in line, "the address is not printed, the private page is: %r" % line)
    deadline = time.monotonic() + 10
    while not os.path.exists(opened) and time.monotonic() < deadline:
        time.sleep(0.05)
    launcher = open(opened).read() if os.path.exists(opened) else ""
    check(launcher.startswith(runtime + "/"), "xdg-open is given a file in XDG_RUNTIME_DIR: %r" % launcher)
    check(stat.S_IMODE(os.stat(launcher).st_mode) == 0o600 and
          stat.S_IMODE(os.stat(os.path.dirname(launcher)).st_mode) == 0o700, "the private page is 0600 in a 0700 folder")
    if as_another_user():
        r = subprocess.run(as_another_user() + ["cat", launcher], capture_output=True, cwd="/")
        check(r.returncode != 0 and not r.stdout, "another user cannot read the private page")
    url = re.search(r'url=(http://127\.0\.0\.1:\d+/[0-9a-f]{32}/)"', open(launcher).read()).group(1)
    token = url.rstrip("/").rsplit("/", 1)[1]
    time.sleep(1.2)  # the browser's start, scanned
    scanner.stdin.close()
    seen = json.loads(scanner.stdout.read())
    check(any(launcher in cmd for cmd in seen), "the scan saw xdg-open's command line (%d seen)" % len(seen))
    check(not [cmd for cmd in seen if token in cmd], "the token on no command line: %r" %
          [cmd for cmd in seen if token in cmd])
    # The browser follows the page: once the editor's page is fetched the private page is gone.
    port = int(re.search(r":(\d+)/", url).group(1))
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    conn.request("GET", url[len("http://127.0.0.1:%d" % port):])
    check(conn.getresponse().status == 200, "the page at the private page's address")
    conn.close()
    check(not os.path.exists(launcher) and not os.path.exists(os.path.dirname(launcher)),
          "the private page and its folder are removed once the page is loaded")
    proc.send_signal(2)
    check(proc.wait(timeout=10) == 130, "Ctrl-C ends the editor with the status of an interrupt")
    check(os.listdir(runtime) == [], "nothing left in XDG_RUNTIME_DIR: %s" % os.listdir(runtime))
    os.rmdir(runtime)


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
            check(status in (400, 411, 413, 431, 0) and ed.proc.poll() is None, "%s: answered %d, server up" % (what, status))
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

    for cases in (cases_after_the_end, cases_port_in_use, cases_bodies_and_slow_clients, cases_clip_ranges,
                  cases_changed_on_disk, cases_token_on_no_command_line):
        with tempfile.TemporaryDirectory() as folder:
            os.chmod(folder, 0o755)
            cases(folder)

    os.unlink(PAGE.name)
    print("edit server: %s" % ("%d checks failed" % len(failures) if failures else "every check held"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
