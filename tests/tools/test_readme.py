#!/usr/bin/env python3
"""The README's recipes, run exactly as printed: every indented block of
commands that starts with build/tools/ or build/app/ runs in a fresh folder of
its own, where `build` is the build tree and the files a recipe names (the
crawler export, the link and node tables, the example) are put as a user
would have them. Each command must succeed; the window's, started offscreen,
must still be open after two seconds. A recipe that fetches a site from the
Internet is the one left out: tests reach no other host.

    test_readme.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def recipes(readme):
    """Blocks of consecutive indented lines starting with build/tools/ or build/app/."""
    blocks, current = [], []
    for line in open(readme, encoding="utf-8"):
        if re.match(r"^    build/(tools|app)/", line):
            current.append(line.strip())
        elif current:
            blocks.append(current)
            current = []
    if current:
        blocks.append(current)
    return blocks


def main(source, build):
    blocks = recipes(os.path.join(source, "README.md"))
    check(len(blocks) >= 3, "the README's recipes: %d blocks" % len(blocks))
    ran = 0
    for block in blocks:
        if any("://" in line for line in block):
            continue  # a live site: not reached from a test
        with tempfile.TemporaryDirectory() as tmp:
            os.symlink(os.path.abspath(build), os.path.join(tmp, "build"))
            os.symlink(os.path.join(source, "examples"), os.path.join(tmp, "examples"))
            shutil.copy(os.path.join(source, "tests", "data", "edges", "python-extending", "inlinks.csv"),
                        os.path.join(tmp, "all_inlinks.csv"))
            shutil.copy(os.path.join(source, "examples", "links.csv"), os.path.join(tmp, "links.csv"))
            shutil.copy(os.path.join(source, "examples", "nodes.csv"), os.path.join(tmp, "nodes.csv"))
            for line in block:
                args = shlex.split(line)
                if args[0] == "build/app/sitemosaic":
                    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
                    p = subprocess.Popen(args, cwd=tmp, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    try:
                        out, err = p.communicate(timeout=2)
                        check(False, "%s: ended at once (%d): %s" % (line, p.returncode, err.decode()[-300:]))
                    except subprocess.TimeoutExpired:
                        p.kill()
                        p.communicate()
                    continue
                r = subprocess.run(args, cwd=tmp, capture_output=True, text=True, timeout=300)
                check(r.returncode == 0, "%s: exit status %d\n%s" % (line, r.returncode, r.stderr[-800:]))
                ran += 1
            if any("--out mysite-maps" in line or "--out maps" in line for line in block):
                maps = "mysite-maps" if os.path.isdir(os.path.join(tmp, "mysite-maps")) else "maps"
                check(os.path.isfile(os.path.join(tmp, maps, "report.html")), "%s: no report" % block)
    check(ran >= 4, "commands run: %d" % ran)
    print("%d commands of the README run" % ran)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
