#!/usr/bin/env python3
"""Makes the editor page one self-contained file.

Usage: inline_page.py TEMPLATE OUT.html NAME=FILE ...

TEMPLATE is editor/web/index.html. Every `<link rel="stylesheet" href="N">`
and `<script src="N"></script>` in it is replaced by the file given as N=FILE,
inlined; `<script type="text/plain" data-src="N"></script>` becomes a script
element of that type holding the file's text (the worklet's source, which the
page hands to the AudioWorklet as a blob); each picture N=FILE (.bmp, .png)
is inlined as a data address the page finds in Corv.inlineAssets. The result
opens from disk (file://) and from the tool's server alike, and fetches nothing.

The page states its Content-Security-Policy: its own inline scripts and styles
by hash, the module's compilation, pictures from data addresses, requests to
its own server, nothing else. A meta element carries it for the page from
disk (where the preview's processor comes from a data address); a second
meta element names the stricter policy the tool's server sends as a header
(the processor from a blob, no data scripts, no framing).
"""
import base64
import hashlib
import json
import re
import sys


def script_text(text):
    # Inside a script element only "</script" ends it; in the JavaScript it is
    # inside a string or a regular expression, where "<\/" means the same.
    return text.replace("</script", "<\\/script")


def with_policy(html):
    def hashes(tag):
        found = re.findall(r"<%s(?: id=\"[^\"]*\")?>(.*?)</%s>" % (tag, tag), html, re.DOTALL)
        return " ".join("'sha256-%s'" % base64.b64encode(hashlib.sha256(t.encode("utf-8")).digest()).decode()
                        for t in found)
    scripts, styles = hashes("script"), hashes("style")

    def policy(worklet):
        return ("default-src 'none'; script-src %s 'wasm-unsafe-eval' %s; style-src %s; img-src data:; "
                "connect-src 'self' data:; base-uri 'none'; form-action 'none'; object-src 'none'") % (scripts, worklet, styles)
    served = policy("blob:") + "; frame-ancestors 'none'"
    metas = ('<meta http-equiv="Content-Security-Policy" content="%s">\n'
             '<meta name="corvantine-served-policy" content="%s">\n') % (policy("blob: data:"), served)
    charset = '<meta charset="utf-8">\n'
    if charset not in html:
        raise SystemExit("inline_page.py: the template has no '%s' line" % charset.strip())
    return html.replace(charset, charset + metas, 1)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    template_path, out_path = argv[1], argv[2]
    files = {}
    for arg in argv[3:]:
        name, _, path = arg.partition("=")
        files[name] = path
    html = open(template_path, encoding="utf-8").read()
    used = set()

    def read(name):
        if name not in files:
            raise SystemExit("inline_page.py: the page names %s, which was not given" % name)
        used.add(name)
        return open(files[name], encoding="utf-8").read()

    html = re.sub(r'<link rel="stylesheet" href="([^"]+)">',
                  lambda m: "<style>\n" + read(m.group(1)) + "</style>", html)
    html = re.sub(r'<script type="text/plain" data-src="([^"]+)"></script>',
                  lambda m: '<script type="text/plain" id="src-%s">' % m.group(1) + script_text(read(m.group(1)))
                  + "</script>", html)
    html = re.sub(r'<script src="([^"]+)"></script>',
                  lambda m: '<script id="src-%s">' % m.group(1) + script_text(read(m.group(1))) + "</script>", html)

    pictures = {}
    for name, path in files.items():
        kind = {"bmp": "image/bmp", "png": "image/png"}.get(name.rsplit(".", 1)[-1])
        if kind:
            pictures[name] = "data:%s;base64,%s" % (kind, base64.b64encode(open(path, "rb").read()).decode())
            used.add(name)
    assets = "<script>window.Corv = window.Corv || {}; window.Corv.inlineAssets = %s;</script>\n" % json.dumps(pictures)
    marker = "<!-- scripts -->"
    if marker not in html:
        raise SystemExit("inline_page.py: the template has no '%s' line" % marker)
    html = html.replace(marker, marker + "\n" + assets, 1)
    html = with_policy(html)
    unused = sorted(set(files) - used)
    if unused:
        raise SystemExit("inline_page.py: given but not named by the page: %s" % ", ".join(unused))
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(html)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
