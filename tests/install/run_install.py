#!/usr/bin/env python3
"""Install test: what `make install` puts into a staging folder, and what
`make uninstall` takes away.

usage: run_install.py --root SOURCE_TREE --build BUILD_DIR

Runs the recipe of `make install` (scripts/install.sh, with the programs of
BUILD_DIR) into a temporary DESTDIR with PREFIX /opt/runner, then checks:
  make       `make -n install` and `make -n uninstall` hand BUILD, PREFIX and
             DESTDIR on to that recipe
  files      both programs (executable), the manual page and its runner32
             link, the guide, the README and every example are there
  run        the installed programs run a script given with -e, and an
             executable script whose "#!" line names runner64 on the PATH
  manual     `man -l` shows both pages without a warning; the page names the
             installed guide, has every section a user looks for, and its
             options, argument names and texts, prompt commands and version
             are those of --help and --version (so the two cannot drift)
  uninstall  removes every installed file and nothing else (a file of
             another program in bin/ stays)
Exits 0 when all pass, 1 on a failure, 77 (skipped) without man.
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

PREFIX = "/opt/runner"
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "THE PROMPT", "EXIT STATUS",
            "ENVIRONMENT", "FILES", "SEE ALSO"]
MENTIONS = {"ENVIRONMENT": ["HOME", "DISPLAY"], "FILES": ["~/.runner_history"],
            "EXIT STATUS": ["0", "1", "2", "130"]}
HELP_ROW = re.compile(r"^  (\S.*?)\s{2,}(\S.*)$")


class Failure(Exception):
    pass


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=60, **kw)


# ---- The manual page's source, read as a reader sees it ----------------------

def plain(text):
    """troff escapes of the page as plain text."""
    text = re.sub(r"\\f[BIRP]", "", text)
    return text.replace("\\-", "-").replace("\\(aq", "'")


def macro_text(line):
    """The text a line shows: font macros' words (alternating ones joined
    without blanks), or the line itself."""
    if not line.startswith("."):
        return plain(line)
    name, _, rest = line[1:].partition(" ")
    words = shlex.split(rest.replace("\\", "\\\\"))
    joiner = "" if len(name) == 2 and name in ("BR", "BI", "IR", "RB", "IB", "RI") else " "
    return plain(joiner.join(words)).replace("\\\\", "\\")


def entries(page, section):
    """{tag: description} of the .TP entries of a section."""
    lines = page.split("\n")
    start = lines.index(".SH " + section)
    found, i = {}, start + 1
    while i < len(lines) and not lines[i].startswith(".SH"):
        if lines[i] == ".TP":
            tag, body, i = macro_text(lines[i + 1]), [], i + 2
            while i < len(lines) and not re.match(r"\.(TP|SH|PP)\b", lines[i]):
                body.append(macro_text(lines[i]))
                i += 1
            found[tag] = " ".join(body)
        else:
            i += 1
    return found


def help_rows(text, heading):
    """{left column: text} of the rows under a heading of --help."""
    part = text.split(heading, 1)[1]
    rows = {}
    for line in part.split("\n")[1:]:
        m = HELP_ROW.match(line)
        if not m:
            break
        rows[m.group(1)] = m.group(2)
    return rows


def compare(what, want, got):
    """Every row of want is an entry of got whose text starts with the row's
    text, and got has no entry that want lacks."""
    problems = ["%s: the page lacks %r" % (what, k) for k in want if k not in got]
    problems += ["%s: the page has %r, --help does not" % (what, k) for k in got if k not in want]
    problems += ["%s %r: page says %r, --help %r" % (what, k, got[k], v)
                 for k, v in want.items() if k in got and not got[k].startswith(v)]
    return problems


def check_manual(page_path, runner):
    with open(page_path) as f:
        page = f.read()
    lines = page.split("\n")
    problems = ["section %s is missing" % s for s in SECTIONS if ".SH " + s not in lines]
    if problems:
        return problems
    helptext = run([runner, "--help"]).stdout
    problems += compare("option", help_rows(helptext, "Options:"), entries(page, "OPTIONS"))
    prompt = {k: v for k, v in entries(page, "THE PROMPT").items()
              if k in help_rows(helptext, "At the prompt:")}
    problems += compare("command", help_rows(helptext, "At the prompt:"), prompt)
    for section, words in MENTIONS.items():
        problems += ["%s does not name %s" % (section, w) for w in words
                     if w not in entries(page, section)]
    version = run([runner, "--version"]).stdout.split("\n")[0].split()[-1]
    title = [l for l in lines if l.startswith(".TH ")]
    if not title or '"runner %s"' % version not in title[0]:
        problems.append("the page's .TH line does not give version %s" % version)
    if PREFIX + "/share/doc/runner/guide.md" not in page or "@DOCDIR@" in page:
        problems.append("the page does not name the installed guide")
    return problems


def check_man_shows(pages):
    problems = []
    env = dict(os.environ, LC_ALL="C", MANWIDTH="80")
    for page in pages:
        res = run(["man", "--warnings", "-l", page], env=env)
        if res.returncode != 0 or res.stderr or "OPTIONS" not in res.stdout:
            problems.append("man -l %s: status %d, errors %r" % (
                os.path.basename(page), res.returncode, res.stderr))
    return problems


# ---- Installing ----------------------------------------------------------------

def installed(root):
    names = ["bin/runner64", "bin/runner32", "share/man/man1/runner64.1",
             "share/man/man1/runner32.1", "share/doc/runner/guide.md",
             "share/doc/runner/README.md"]
    examples = sorted(os.listdir(os.path.join(root, "examples")))
    return names + ["share/doc/runner/examples/" + e for e in examples if e.endswith(".c")]


def check_make(root):
    problems = []
    for target in ("install", "uninstall"):
        res = run(["make", "-n", "-C", root, target, "BUILD=/b", "PREFIX=/p", "DESTDIR=/d"])
        line = [l for l in res.stdout.split("\n") if "scripts/install.sh" in l]
        if not line or not all(v in line[0] for v in ("BUILD='/b'", "PREFIX='/p'",
                                                      "DESTDIR='/d'", "install.sh " + target)):
            problems.append("make -n %s runs %r" % (target, line))
    return problems


def check_runs(bindir):
    problems = []
    for program in ("runner64", "runner32"):
        res = run([os.path.join(bindir, program), "-e", "print 6 * 7;", "-e", "print 1;"])
        if (res.returncode, res.stdout) != (0, "42\n1\n"):
            problems.append("installed %s -e: %r" % (program, res))
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "script")
        with open(script, "w") as f:
            f.write("#!/usr/bin/env runner64\nprint 5;\n")
        os.chmod(script, 0o755)
        res = run([script], env=dict(os.environ, PATH=bindir + os.pathsep + os.environ["PATH"]))
        if (res.returncode, res.stdout) != (0, "5\n"):
            problems.append("executable script through the installed runner64: %r" % res)
    return problems


def install_checks(args, dest):
    env = dict(os.environ, BUILD=args.build, PREFIX=PREFIX, DESTDIR=dest)
    script = os.path.join(args.root, "scripts", "install.sh")
    top = dest + PREFIX
    other = os.path.join(top, "bin", "other-program")
    os.makedirs(os.path.dirname(other))
    with open(other, "w") as f:
        f.write("not ours\n")
    res = run([script, "install"], env=env)
    if res.returncode != 0:
        return [("files", ["install failed: %r" % res])]
    names = installed(args.root)
    results = [("make", check_make(args.root))]
    missing = [n for n in names if not os.path.exists(os.path.join(top, n))]
    missing += [n for n in names[:2] if not os.access(os.path.join(top, n), os.X_OK)]
    results.append(("files", ["%s is not installed (or not executable)" % n for n in missing]))
    results.append(("run", check_runs(os.path.join(top, "bin"))))
    man1 = os.path.join(top, "share", "man", "man1")
    pages = [os.path.join(man1, p) for p in ("runner64.1", "runner32.1")]
    results.append(("manual", check_man_shows(pages) +
                    check_manual(pages[0], os.path.join(top, "bin", "runner64"))))
    res = run([script, "uninstall"], env=env)
    left = sorted(os.path.relpath(os.path.join(d, f), top)
                  for d, _, files in os.walk(dest) for f in files)
    results.append(("uninstall", [] if res.returncode == 0 and left == ["bin/other-program"]
                    else ["status %d, left %r" % (res.returncode, left)]))
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--build", required=True)
    args = ap.parse_args()
    if not shutil.which("man"):
        print("skipped: man is not installed")
        return 77
    with tempfile.TemporaryDirectory() as dest:
        results = install_checks(args, dest)
    failed = 0
    for name, problems in results:
        failed += bool(problems)
        print("%s %s%s" % ("FAIL" if problems else "ok  ", name,
                           "".join("\n    " + p for p in problems)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
