#!/usr/bin/env python3
"""Runs the examples of the README and the user guide (docs/*.md) and checks that they
print what the pages show.

A fenced block is an example when its info string holds the word "example":

  ```quorlin example NAME.quorlin [status=N]
      The text is written to NAME.quorlin in the page's scratch folder and computed with
      `quorl --batch --quiet NAME.quorlin`, which must exit with N (default 0). Later
      blocks of the page can use the file.

  ```sh example [status=N] [rtol=X]
      Lines starting with "$ " are commands, run one after the other by bash in the
      page's scratch folder; the lines up to the next command are what it prints
      (standard output, then standard error). The last command must exit with N
      (default 0), the others with 0. A block with a command that starts with
      `python3` is skipped in a build without the Python module.

  ```python example [status=N] [rtol=X]
      The block is run as a script by the interpreter the module is built for; when the
      next fenced block is ```text output, that block is what it prints.

How the output the page shows is compared with what is printed:
  - line by line, ignoring trailing blanks and blank lines at the start and the end;
  - a line "..." stands for any number of lines (an abridged output);
  - numbers are compared with a relative tolerance (rtol, default 1e-4; 0: exactly),
    everything else exactly.

Each page runs in its own scratch folder holding a copy of examples/, with the quorl
under test first on the PATH and `python3` the module's interpreter.

  run_examples.py --quorl BIN --source DIR [--python EXE --pythonpath DIR] [PAGE.md...]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

NUMBER = re.compile(r"[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[eE][-+]?\d+)?")
FENCE = re.compile(r"^(```+)\s*(.*)$")


class Block:
    def __init__(self, page, line, language, options, text):
        self.page, self.line, self.language, self.options, self.text = (
            page, line, language, options, text)
        self.output = None  # the following ```text output block, for python examples

    def where(self):
        return f"{self.page}:{self.line}"


def parse_blocks(path):
    """The fenced blocks of a Markdown page: (language, words of the info string, text)."""
    blocks = []
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        match = FENCE.match(lines[i])
        if not match:
            i += 1
            continue
        fence, info = match.group(1), match.group(2).split()
        start = i + 1
        i += 1
        while i < len(lines) and not lines[i].startswith(fence):
            i += 1
        language = info[0] if info else ""
        blocks.append(Block(path, start, language, info[1:], "\n".join(lines[start:i]) + "\n"))
        i += 1
    examples = []
    for index, block in enumerate(blocks):
        if "example" not in block.options:
            continue
        following = blocks[index + 1] if index + 1 < len(blocks) else None
        if block.language == "python" and following is not None and \
                following.language == "text" and "output" in following.options:
            block.output = following.text
        examples.append(block)
    return examples


def option(block, name, default):
    for word in block.options:
        if word.startswith(name + "="):
            return type(default)(word.split("=", 1)[1])
    return default


def lines_of(text):
    lines = [line.rstrip() for line in text.split("\n")]
    while lines and not lines[0]:
        lines.pop(0)
    while lines and not lines[-1]:
        lines.pop()
    return lines


def line_matches(shown, printed, rtol):
    if NUMBER.sub("#", shown) != NUMBER.sub("#", printed):
        return False
    for a, b in zip(NUMBER.findall(shown), NUMBER.findall(printed)):
        x, y = float(a), float(b)
        if abs(x - y) > rtol * max(abs(x), abs(y)):
            return False
    return True


def output_matches(shown, printed, rtol):
    """Whether `printed` is what `shown` shows ("..." lines stand for any lines)."""
    want, got = lines_of(shown), lines_of(printed)

    def match(i, j):
        if i == len(want):
            return j == len(got)
        if want[i] == "...":
            return any(match(i + 1, k) for k in range(j, len(got) + 1))
        return j < len(got) and line_matches(want[i], got[j], rtol) and match(i + 1, j + 1)

    return match(0, 0)


def run(command, folder, env, stdin=None):
    done = subprocess.run(command, cwd=folder, env=env, input=stdin, capture_output=True,
                          text=True, timeout=300, shell=isinstance(command, str),
                          executable="/bin/bash" if isinstance(command, str) else None)
    return done.returncode, done.stdout + done.stderr


def shell_steps(text):
    """The commands of a shell example with the output shown after each."""
    steps = []
    for line in text.split("\n"):
        if line.startswith("$ "):
            steps.append([line[2:], []])
        elif steps:
            steps[-1][1].append(line)
        elif line.strip():
            raise ValueError("a shell example starts with a '$ ' command")
    return [(command, "\n".join(shown)) for command, shown in steps]


def check(block, folder, env, args):
    """The failures of one example (empty when it does what the page shows)."""
    status = option(block, "status", 0)
    rtol = option(block, "rtol", 1e-4)
    failures = []
    if block.language == "quorlin":
        names = [word for word in block.options if word.endswith(".quorlin")]
        if len(names) != 1:
            return ["a quorlin example names its file: ```quorlin example NAME.quorlin"]
        with open(os.path.join(folder, names[0]), "w", encoding="utf-8") as out:
            out.write(block.text)
        code, printed = run([args.quorl, "--batch", "--quiet", names[0]], folder, env)
        if code != status:
            failures.append(f"quorl {names[0]} exited with {code}, not {status}:\n{printed}")
    elif block.language in ("sh", "console", "bash"):
        steps = shell_steps(block.text)
        if not steps:
            return ["a shell example without a '$ ' command"]
        if not args.python and any(re.match(r"python3\b", c) for c, _ in steps):
            print(f"{block.where()}: skipped (no Python module in this build)")
            return []
        for number, (command, shown) in enumerate(steps):
            want = status if number == len(steps) - 1 else 0
            code, printed = run(command, folder, env)
            if code != want:
                failures.append(f"$ {command}\nexited with {code}, not {want}:\n{printed}")
            elif not output_matches(shown, printed, rtol):
                failures.append(f"$ {command}\nprinted:\n{printed}\nthe page shows:\n{shown}")
    elif block.language == "python":
        if not args.python:
            print(f"{block.where()}: skipped (no Python module in this build)")
            return []
        code, printed = run([args.python, "-"], folder, env, stdin=block.text)
        if code != status:
            failures.append(f"the script exited with {code}, not {status}:\n{printed}")
        elif block.output is not None and not output_matches(block.output, printed, rtol):
            failures.append(f"the script printed:\n{printed}\nthe page shows:\n{block.output}")
    else:
        failures.append(f"no runner for ```{block.language} examples")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quorl", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--python")
    parser.add_argument("--pythonpath")
    parser.add_argument("pages", nargs="*")
    args = parser.parse_args()
    args.quorl = os.path.abspath(args.quorl)
    pages = args.pages or [os.path.join(args.source, "README.md")] + sorted(
        os.path.join(args.source, "docs", name)
        for name in os.listdir(os.path.join(args.source, "docs")) if name.endswith(".md"))

    tools = tempfile.mkdtemp(prefix="quorl-docs-tools-")
    os.symlink(args.quorl, os.path.join(tools, "quorl"))
    if args.python:
        os.symlink(args.python, os.path.join(tools, "python3"))
    env = dict(os.environ, PATH=tools + os.pathsep + os.environ.get("PATH", ""), LC_ALL="C")
    if args.pythonpath:
        env["PYTHONPATH"] = args.pythonpath
    failed = count = 0
    try:
        for page in pages:
            blocks = parse_blocks(page)
            if not blocks:
                continue
            folder = tempfile.mkdtemp(prefix="quorl-docs-")
            try:
                shutil.copytree(os.path.join(args.source, "examples"),
                                os.path.join(folder, "examples"),
                                ignore=shutil.ignore_patterns("*.log", "__pycache__"))
                for block in blocks:
                    count += 1
                    failures = check(block, folder, env, args)
                    for failure in failures:
                        print(f"{block.where()}: {failure}\n")
                    failed += bool(failures)
            finally:
                shutil.rmtree(folder, ignore_errors=True)
    finally:
        shutil.rmtree(tools, ignore_errors=True)
    print(f"{count - failed} of {count} examples as the pages show them")
    return 1 if failed or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
