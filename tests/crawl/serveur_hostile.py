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


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    bomb = None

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

    def do_GET(self):
        p = self.path
        try:
            if p == "/robots.txt":
                self.send(200, ROBOTS.encode(), "text/plain")
            elif p == "/":
                self.page("".join('<a href="%s">x</a>' % h for h in (
                    "/loop/a", "/chain/0", "/drip", "/big", "/bomb", "/binary", "/broken", "/deep", "/missing",
                    "/error", "/forbidden/x", "/forbidden/but-this", "/forbidden/but-this?no", "/key.secret",
                    "/cal/2024-01-01", "/session")))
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
    threading.Thread(target=s.serve_forever, daemon=True).start()
    timer = threading.Timer(lifetime, s.shutdown)
    timer.daemon = True
    timer.start()
    return s
