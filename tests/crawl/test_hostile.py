#!/usr/bin/env python3
"""The crawler against a hostile server of our own on 127.0.0.1: redirect
loops and chains, a body that drips a byte a second, a 100 MB body, a gzip
bomb (128 MB of zeros in 130 KB), a binary file served as HTML, broken and
deeply nested markup, 404 and 500, tricky robots.txt rules, an endless
calendar and endless session ids. Each ends within its bounds with the right
row in pages.csv, and the crawler's memory stays small. Then the clean stops:
Ctrl-C, the time bound, the byte bound.

    test_hostile.py PATH/TO/sitemosaic-crawl
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serveur_hostile  # noqa: E402
from marche import check, crawl, read_crawl, verdict  # noqa: E402

def main(exe):
    server = serveur_hostile.start(lifetime=150)
    root = "http://127.0.0.1:%d/" % server.server_port
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out")
        t0 = time.time()
        rc, err, rss = crawl(exe, root, out, "--delay", "0", "--concurrency", "4", "--timeout", "3",
                             "--max-page-mb", "2", "--max-pages", "80", "--max-time", "60", timeout=90)
        took = time.time() - t0
        print(err)
        check(rc == 0, "exit status %d" % rc)
        check(took < 30, "the crawl took %.1f s" % took)
        # AddressSanitizer's shadow memory and quarantine of freed blocks make
        # the figure meaningless there; the plain build checks it.
        if os.environ.get("SITEMOSAIC_SANITIZE") != "ON":
            check(rss is not None and rss < 64 * 1024, "peak memory %s KB" % rss)
        pages, edges = read_crawl(out)
        P = lambda path: pages.get(root + path.lstrip("/"), {})  # noqa: E731
        cut = str(2 << 20)
        cases = [
            # path, status, bytes, error contains
            ("/loop/a", "302", None, ""),
            ("/loop/b", "301", None, ""),
            ("/chain/0", "302", None, ""),
            ("/chain/10", "302", None, ""),
            ("/chain/11", "", None, "too many redirects"),
            ("/drip", "200", None, "timed out"),
            ("/big", "200", cut, "body cut at %s bytes" % cut),
            ("/bomb", "200", cut, "body cut at %s bytes" % cut),
            ("/binary", "200", None, "binary body served as HTML"),
            ("/broken", "200", None, ""),
            ("/ok-deep", "200", None, ""),
            ("/missing", "404", None, ""),
            ("/error", "500", None, ""),
            ("/forbidden/x", "", None, "disallowed by robots.txt"),
            ("/forbidden/but-this", "200", None, ""),
            ("/forbidden/but-this?no", "", None, "disallowed by robots.txt"),
            ("/key.secret", "", None, "disallowed by robots.txt"),
        ]
        for path, status, nbytes, error in cases:
            r = P(path)
            check(r.get("status") == status, "%s: status %r, expected %r" % (path, r.get("status"), status))
            if nbytes is not None:
                check(r.get("bytes") == nbytes, "%s: bytes %r, expected %s" % (path, r.get("bytes"), nbytes))
            check(error in r.get("error", "<no row>") and (error or r.get("error") == ""),
                  "%s: error %r, expected %r" % (path, r.get("error"), error))
        check(P("/loop/a")["redirect_target"] == root + "loop/b" and P("/loop/b")["redirect_target"] == root + "loop/a",
              "the loop's redirects are recorded")
        check(edges.get((root + "loop/a", root + "loop/b")) == [1, 0] and
              edges.get((root + "loop/b", root + "loop/a")) == [1, 0], "each redirect is a link")
        check(all(P("/chain/%d" % i)["redirect_target"] == root + "chain/%d" % (i + 1) for i in range(11)),
              "the chain is recorded hop by hop")
        # As in browsers, the first of two href attributes counts (/ok3).
        for ok in ("/ok1", "/ok2", "/ok3"):
            check((root + "broken", root + ok.lstrip("/")) in edges, "broken markup: link to %s found" % ok)
        check((root + "broken", root + "no") not in edges, "broken markup: a link in a comment is not one")
        check(not any("from-404" in u or "from-500" in u for u in pages), "error pages are not read for links")
        days = [u for u in pages if "/cal/" in u]
        check(10 <= len(days) <= 80, "the calendar ends at the page bound (%d days)" % len(days))
        check("stopped: page limit reached (80)" in err, "the summary says which bound stopped the crawl")
        check(any(r["error"] == "not fetched: page limit reached (80)" for r in pages.values()),
              "queued pages say why they were not fetched")

        # Ctrl-C: the files are written complete, the exit status says so.
        out2 = os.path.join(tmp, "out-int")
        p = subprocess.Popen([exe, root + "cal/2024-01-01", "--out", out2, "--delay", "100"],
                             stderr=subprocess.PIPE, text=True)
        time.sleep(2)
        p.send_signal(signal.SIGINT)
        try:
            _, err = p.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
            err = "did not stop"
        check(p.returncode == 130 and "stopped: interrupted" in err, "Ctrl-C: status %s\n%s" % (p.returncode, err))
        pages, edges = read_crawl(out2)
        fetched = [u for u, r in pages.items() if r["status"] == "200"]
        check(len(fetched) >= 5 and len(edges) >= len(fetched) - 1,
              "Ctrl-C: %d pages and %d links written" % (len(fetched), len(edges)))

        # A start that leads nowhere: pages.csv says why, no tables, exit 1.
        out3 = os.path.join(tmp, "out-none")
        rc, err, _ = crawl(exe, root + "missing", out3, "--delay", "0")
        pages, edges = read_crawl(out3)
        check(rc == 1 and pages[root + "missing"]["status"] == "404" and not edges and
              "tables not written" in err and not os.path.exists(os.path.join(out3, "tablelien.DB")),
              "a start without links: %d\n%s" % (rc, err))

        # No server at all: robots.txt cannot be read, so nothing is fetched
        # and the row says why.
        from marche import free_port
        dead = "http://127.0.0.1:%d/" % free_port()
        rc, err, _ = crawl(exe, dead, out3, "--delay", "0", "--connect-timeout", "2")
        pages, _ = read_crawl(out3)
        check(rc == 1 and pages[dead]["status"] == "" and pages[dead]["error"].startswith("robots.txt ") and
              "start page was not fetched" in err, "no server: %d %s\n%s" % (rc, pages.get(dead), err))

        for args, stop in ((["--max-time", "1.5", "--delay", "50"], "stopped: time limit reached"),
                           (["--max-total-mb", "1", "--delay", "0"], "stopped: byte limit reached")):
            start = root + ("cal/2024-01-01" if "--max-time" in args else "big")
            t0 = time.time()
            rc, err, _ = crawl(exe, start, os.path.join(tmp, "out-b"), *args, timeout=30)
            check(stop in err and time.time() - t0 < 10, "%s: %s" % (stop, err))
        writing(exe, root, tmp)
    server.shutdown()
    return verdict()


def writing(exe, root, tmp):
    """What a crawl leaves in its folder: one crawl's whole set, never a link
    followed, never two crawls mixed."""
    out = os.path.join(tmp, "out-set")
    os.makedirs(out)
    outside = os.path.join(tmp, "outside")
    os.makedirs(outside)
    targets = {}
    for name in ("pages.csv.tmp", "reduction.csv"):
        target = os.path.join(outside, name)
        with open(target, "w") as f:
            f.write("keep " + name)
        os.symlink(target, os.path.join(out, name))
        targets[target] = "keep " + name
    p = subprocess.run([exe, root, "--out", out, "--delay", "0", "--max-pages", "20"], capture_output=True,
                       text=True, timeout=60)
    check(p.returncode == 1 and "reduction.csv exists (--force overwrites it)" in p.stderr,
          "a link at a name of the set stops a crawl without --force: %d\n%s" % (p.returncode, p.stderr))
    rc, err, _ = crawl(exe, root, out, "--delay", "0", "--max-pages", "20")
    check(rc == 1 and "reduction.csv is a symbolic link" in err,
          "a link at a name of the set stops a crawl with --force: %d\n%s" % (rc, err))
    os.unlink(os.path.join(out, "reduction.csv"))
    rc, err, _ = crawl(exe, root, out, "--delay", "0", "--max-pages", "20")
    check(rc == 0 and os.path.islink(os.path.join(out, "pages.csv.tmp")) and
          os.path.exists(os.path.join(out, "tablelien.DB")) and os.path.isfile(os.path.join(out, "reduction.csv")),
          "a crawl beside a link it does not write: %d\n%s" % (rc, err))
    for target, text in targets.items():
        with open(target) as f:
            check(f.read() == text, "%s is untouched" % target)
    check(sorted(os.listdir(outside)) == ["pages.csv.tmp", "reduction.csv"], "nothing new outside the folder")

    # A forced crawl that makes no tables: the earlier crawl's tables and
    # report go with its links.
    rc, err, _ = crawl(exe, root + "missing", out, "--delay", "0")
    pages, edges = read_crawl(out)
    check(rc == 1 and list(pages) == [root + "missing"] and not edges and
          sorted(os.listdir(out)) == ["crawl-manifest.json", "edges.csv", "pages.csv", "pages.csv.tmp"],
          "a forced crawl without tables: %d %s\n%s" % (rc, sorted(os.listdir(out)), err))

    # Two crawls into one folder: the second is refused at once and the
    # folder holds the first one's set.
    first = subprocess.Popen([exe, root + "cal/2024-01-01", "--out", out, "--force", "--delay", "50",
                              "--max-time", "3"], stderr=subprocess.PIPE, text=True)
    time.sleep(1)
    rc, err, _ = crawl(exe, root, out, "--delay", "0", "--max-pages", "20", timeout=30)
    _, err1 = first.communicate(timeout=30)
    pages, _ = read_crawl(out)
    check(rc == 1 and "is being written by another program" in err and
          "wrote %s" % os.path.join(out, "edges.csv") in err1 and
          root + "cal/2024-01-01" in pages and root not in pages,
          "two crawls at once: %d %s\n%s\n%s" % (rc, first.returncode, err, err1))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
