"""Shared pieces of the crawler's server tests: a free loopback port, a
lighttpd of our own, the crawler's CSV files read back, and an independent
walk of a served tree of files (Python's own HTML parser and URL functions)
that says which pages and links a crawl must find."""
import collections
import csv
import os
import posixpath
import re
import socket
import subprocess
import time
from html.parser import HTMLParser
from urllib.parse import urljoin, urlsplit, urlunsplit, unquote

UNRESERVED = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~")
TO_ENCODE = set(b'"<>\\^`{|}')


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("no server on port %d" % port)


def _escapes(s):
    out = []
    b = s.encode("utf-8", "surrogateescape")
    i = 0
    while i < len(b):
        c = b[i]
        if c == 0x25 and i + 2 < len(b) and re.match(rb"[0-9A-Fa-f]{2}", b[i + 1:i + 3]):
            v = int(b[i + 1:i + 3], 16)
            out.append(chr(v) if v in UNRESERVED else "%%%02X" % v)
            i += 3
            continue
        if c <= 0x20 or c >= 0x7F or c in TO_ENCODE or c == 0x25:
            out.append("%%%02X" % c)
        else:
            out.append(chr(c))
        i += 1
    return "".join(out)


def normal(url):
    """A web URL in one spelling: scheme and host in lower case, default
    port dropped, fragment dropped, dot segments resolved, escapes in one
    form. None for what is not an http(s) URL."""
    p = urlsplit(url.strip())
    if p.scheme.lower() not in ("http", "https") or not p.hostname:
        return None
    port = p.port
    default = {"http": 80, "https": 443}[p.scheme.lower()]
    host = p.hostname.lower() + ("" if port in (None, default) else ":%d" % port)
    path = _escapes(p.path or "/")
    segs = []
    for s in path.split("/")[1:]:
        if s == "..":
            if segs:
                segs.pop()
        elif s != ".":
            segs.append(s)
    if path.split("/")[-1] in (".", ".."):
        segs.append("")
    path = "/" + "/".join(segs)
    return urlunsplit((p.scheme.lower(), host, path, _escapes(p.query) if p.query else "", ""))


class _Links(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links, self.base = [], None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in ("a", "area") and "href" in a:
            rel = (a.get("rel") or "").lower().split()
            self.links.append((a["href"] or "", "nofollow" in rel))
        elif tag == "base" and a.get("href") is not None and self.base is None:
            self.base = a["href"]

    handle_startendtag = handle_starttag


def walk(start, root_url, docroot, in_scope, redirects=None, disallowed=lambda path: False):
    """Breadth-first walk over the files that the server maps URLs under
    root_url to. Returns (pages, edges): pages maps a URL to the status the
    server gives ('robots' for a disallowed one), edges maps (source, target)
    to [count, nofollow]."""
    redirects = redirects or {}
    pages, edges = {}, collections.OrderedDict()
    start = normal(start)
    queue = collections.deque([start])
    seen = {start}
    while queue:
        url = queue.popleft()
        path = urlsplit(url).path
        if disallowed(path):
            pages[url] = "robots"
            continue
        if path in redirects:
            target = normal(urljoin(url, redirects[path]))
            pages[url] = 301
            edges.setdefault((url, target), [0, 0])[0] += 1
            if in_scope(target) and target not in seen:
                seen.add(target)
                queue.append(target)
            continue
        rel = unquote(path[len(urlsplit(root_url).path):])
        f = os.path.join(docroot, rel)
        if os.path.isdir(f):
            f = os.path.join(f, "index.html")
        if not os.path.isfile(f):
            pages[url] = 404
            continue
        pages[url] = 200
        if not f.endswith(".html"):
            continue
        p = _Links()
        with open(f, encoding="utf-8", errors="replace") as h:
            p.feed(h.read())
        p.close()
        base = normal(urljoin(url, p.base.strip())) if p.base is not None else url
        for href, nofollow in p.links:
            href = re.sub(r"[\t\n\r]", "", href.strip(" \t\n\r\f"))
            target = normal(urljoin(base, href)) if not href.startswith("#") and href else url
            if target is None or not in_scope(target):
                continue
            e = edges.setdefault((url, target), [0, 0])
            e[0] += 1
            e[1] += 1 if nofollow else 0
            if not nofollow and target not in seen:
                seen.add(target)
                queue.append(target)
    return pages, edges


def read_crawl(out):
    with open(os.path.join(out, "pages.csv"), newline="") as f:
        pages = {r["url"]: r for r in csv.DictReader(f)}
    with open(os.path.join(out, "edges.csv"), newline="") as f:
        edges = {(r["source"], r["target"]): [int(r["count"]), int(r["nofollow"])] for r in csv.DictReader(f)}
    return pages, edges


def crawl(exe, url, out, *args, timeout=120):
    """Runs the crawler; returns (exit status, standard error, peak RSS in KB)."""
    cmd = ["/usr/bin/time", "-f", "maxrss=%M", exe, url, "--out", out, "--force"] + list(args)
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    m = re.search(r"maxrss=(\d+)", p.stderr)
    return p.returncode, p.stderr, int(m.group(1)) if m else None


class Lighttpd:
    """lighttpd in the foreground on a free loopback port, stopped on exit."""

    def __init__(self, tmp, docroot, extra=""):
        self.port = free_port()
        conf = os.path.join(tmp, "lighttpd.conf")
        with open(conf, "w") as f:
            f.write('server.document-root = "%s"\n' % docroot)
            f.write('server.bind = "127.0.0.1"\nserver.port = %d\n' % self.port)
            f.write('server.errorlog = "%s"\n' % os.path.join(tmp, "lighttpd-error.log"))
            f.write('server.modules = ( "mod_indexfile", "mod_alias", "mod_redirect", "mod_staticfile" )\n')
            f.write('index-file.names = ( "index.html" )\n')
            f.write('mimetype.assign = ( ".html" => "text/html", ".css" => "text/css", ".png" => "image/png", '
                    '".gif" => "image/gif", ".jpg" => "image/jpeg", ".txt" => "text/plain", '
                    '".js" => "text/javascript", "" => "application/octet-stream" )\n')
            f.write(extra)
        self.proc = subprocess.Popen(["/usr/sbin/lighttpd", "-D", "-f", conf])
        wait_port(self.port)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


# The checks of one test script: each failed one is printed at once, and
# the script ends with a count of them.
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def verdict():
    """The script's exit status after its checks: 1 if any failed."""
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("ok")
    return 0
