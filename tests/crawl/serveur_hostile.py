"""A hostile web server for the crawler's tests, on 127.0.0.1 only. It stops
by itself after `lifetime` seconds, and every answer is bounded in size and
time (the slowest drips one byte a second for at most 60 bytes)."""
import http.server
import random
import socketserver
import threading
import time
import zlib

ROBOTS = """# tricky rules: a group for us, comments, odd case, wildcards
User-agent: *
Disallow: /

user-AGENT: sitemosaic-crawl   # our group wins over "*"
Disallow: /forbidden
Allow: /forbidden/but-this$
Disallow: /*.secret$
"""


def _bomb(size):
    # An HTML page of size bytes, nearly all spaces, gzip-compressed once
    # (about a thousandth of size).
    c = zlib.compressobj(9, zlib.DEFLATED, 31)
    chunk = b" " * (1 << 20)
    parts = [c.compress(b"<html><body><p>")] + [c.compress(chunk) for _ in range(size >> 20)]
    parts.append(c.flush())
    return b"".join(parts)


def _gzip(data):
    c = zlib.compressobj(9, zlib.DEFLATED, 31)
    return c.compress(data) + c.flush()


GZ_PAGE = b"<html><body>" + b"<p>compressed</p>" * 1000 + b"</body></html>"
GZ_BIN = bytes(1 << 20)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    bomb = None
    gz_page = _gzip(GZ_PAGE)
    gz_bin = _gzip(GZ_BIN)

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", ctype="text/html", headers=()):
        self.send_response(status)
        if ctype:
            self.send_header("Content-Type", ctype)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def page(self, body):
        self.send(200, ("<html><body>%s</body></html>" % body).encode())

    def raw(self, head, parts, seconds=20):
        # An answer written as it stands, for what http.server cannot send
        # (trailers, a huge header line); bounded by its parts and a time.
        end = time.time() + seconds
        self.wfile.write(head)
        for part in parts:
            if time.time() > end:
                break
            self.wfile.write(part)
        self.close_connection = True

    def do_GET(self):
        p = self.path
        self.server.requests.append(p)
        try:
            if p == "/robots.txt":
                self.send(200, ROBOTS.encode(), "text/plain")
            elif p == "/":
                self.page("".join('<a href="%s">x</a>' % h for h in (
                    "/loop/a", "/chain/0", "/drip", "/big", "/bomb", "/binary", "/broken", "/deep", "/missing",
                    "/error", "/forbidden/x", "/forbidden/but-this", "/forbidden/but-this?no", "/key.secret",
                    "/cal/2024-01-01", "/session", "/trailers", "/huge-header", "/ports", "/based",
                    "/to-other-port", "/gz-page", "/gz-bin", "/titled", "/long-title", "/long-base",
                    "/l/" + "z" * 1900 + "/", "/long-type", "/formula-type", "/formula-title")))
            elif p == "/scripted":
                # Menus a script would make; the one link leaves the host.
                self.page('<script src="/menu.js"></script><a href="http://elsewhere.invalid/">x</a>')
            elif p == "/loop/a":
                self.send(302, b"", None, [("Location", "/loop/b")])
            elif p == "/loop/b":
                self.send(301, b"", None, [("Location", "http://127.0.0.1:%d/loop/a" % self.server.server_port)])
            elif p.startswith("/chain/"):
                n = int(p.split("/")[2])
                self.send(302, b"moved", "text/html", [("Location", "/chain/%d" % (n + 1))])
            elif p == "/drip":
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", "60")
                self.end_headers()
                for _ in range(60):
                    self.wfile.write(b"<")
                    self.wfile.flush()
                    time.sleep(1)
            elif p == "/big":
                size = 100 << 20
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(size))
                self.end_headers()
                chunk = b"<p>" + b"a" * 65533
                for _ in range(size // len(chunk)):
                    self.wfile.write(chunk)
            elif p == "/bomb":
                self.send(200, Handler.bomb, "text/html", [("Content-Encoding", "gzip")])
            elif p == "/binary":
                rnd = random.Random(7)
                self.send(200, bytes(rnd.getrandbits(8) for _ in range(200000)), "text/html")
            elif p == "/broken":
                self.page('<a href="/ok1">one</a><table><td><a href="/ok2"<b>two</a></p></div>'
                          '<a href=/ok3 <a href="/ok4">four</a><!-- unclosed comment <a href="/no">')
            elif p == "/deep":
                self.page("<div>" * 50000 + '<a href="/ok-deep">deep</a>')
            elif p == "/missing":
                self.send(404, b"<html><a href='/from-404'>x</a></html>")
            elif p == "/error":
                self.send(500, b"<html><a href='/from-500'>x</a></html>")
            elif p.startswith("/cal/"):
                day = int(p.rsplit("-", 1)[1])
                self.page('<a href="/cal/2024-01-%02d">next day</a>' % (day + 1))
            elif p.startswith("/session"):
                self.page('<a href="/session?sid=%016x">again</a>' % random.getrandbits(64))
            elif p == "/trailers":
                # A 5-byte chunked body, then trailer lines (64 MB at most).
                line = b"X-Trailer: " + b"t" * 1000 + b"\r\n"
                self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n"
                         b"Trailer: X-Trailer\r\n\r\n5\r\nhello\r\n0\r\n", (line * 64 for _ in range(1000)))
            elif p == "/huge-header":
                self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Huge: ",
                         [b"h" * (1 << 20), b"\r\nContent-Length: 2\r\n\r\nhi"])
            elif p in ("/ports", "/based", "/to-other-port"):
                # The crawled host on another port: never in the scope.
                other = "127.0.0.1:%d" % self.server.other_port
                if p == "/to-other-port":
                    self.send(302, b"", None, [("Location", "http://%s/redirected" % other)])
                elif p == "/based":
                    self.page('<base href="http://%s/base/"><a href="under-base">b</a>' % other)
                else:
                    self.page('<a href="//%s/scheme-relative">s</a><a href="http://%s/absolute">a</a>' % (other, other))
            elif p == "/gz-page":
                self.send(200, Handler.gz_page, "text/html", [("Content-Encoding", "gzip")])
            elif p == "/gz-bin":
                self.send(200, Handler.gz_bin, "application/octet-stream", [("Content-Encoding", "gzip")])
            elif p == "/titled":
                self.page('<head><title>\n  A  title &amp;\t more </title></head><p>t</p><title>second</title>')
            elif p == "/long-title":
                self.send(200, ("<html><head><meta charset=utf-8><title>%s</title></head></html>" %
                                ("\u00e9" * 1000)).encode())
            elif p == "/long-base":
                # A base of 100 KB: 5 000 relative links would each resolve
                # past it; the one absolute link stands.
                self.page('<base href="/%s/"><link rel=canonical href="c">' % ("b" * 100000) +
                          "".join('<a href="r%d">r</a>' % k for k in range(5000)) + '<a href="http://h.invalid/">a</a>')
            elif p == "/l/" + "z" * 1900 + "/":
                # 30 000 short links on a URL of 1 900 bytes: 58 MB of URLs
                # (nofollow, so that the page bound is not spent on them).
                self.page("".join("<a rel=nofollow href=a%d>a</a>" % k for k in range(30000)))
            elif p == "/formula-type":
                # A spreadsheet would make a live link of this cell.
                self.send(200, b"<html></html>", '=HYPERLINK("http://x.invalid/?"&A1,"click")')
            elif p == "/formula-title":
                self.page("<title>=1+2</title>")
            elif p == "/long-type":
                self.send(200, b"<html></html>", "text/html; x=" + "t" * 50000)
            elif p.startswith("/wide/"):
                # Every page links to 1 000 pages never seen before.
                self.page("".join('<a href="%s-%d">w</a>' % (p, k) for k in range(1000)))
            elif p.startswith("/ok") or p.startswith("/forbidden/"):
                self.page("fine")
            else:
                self.send(404, b"")
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # the crawler hangs up on purpose (cut bodies, timeouts)


def start(lifetime=120):
    if Handler.bomb is None:
        Handler.bomb = _bomb(128 << 20)
    s = Server(("127.0.0.1", 0), Handler)
    s.requests = []  # the paths asked for, in order
    s.other_port = 9  # the port /ports and its kin point at (set by the test)
    threading.Thread(target=s.serve_forever, daemon=True).start()
    timer = threading.Timer(lifetime, s.shutdown)
    timer.daemon = True
    timer.start()
    return s
