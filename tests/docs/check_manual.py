#!/usr/bin/env python3
"""The manual page and `quorl --help` agree: the same options with the same argument
names, and the same exit statuses.

  check_manual.py QUORL docs/quorl.1
"""
import re
import subprocess
import sys


def help_options(text):
    """{option: argument names} of the help's option lines ("  --json PATH  ...")."""
    options = {}
    for line in text.split("\n"):
        match = re.match(r"^  (-[-\w,]+)((?: [A-Z_]+)*)(?::| x \d|\s|$)", line)
        if match:
            for name in match.group(1).split(","):
                if name.startswith("--"):
                    options[name] = match.group(2).split()
    return options


def manual_options(text):
    """{option: argument names} of the OPTIONS section's .TP entries."""
    section = re.search(r"^\.SH OPTIONS\n(.*?)^\.SH ", text, re.M | re.S).group(1)
    options = {}
    for entry in re.findall(r"^\.TP\n(\.B[IR]? .*)$", section, re.M):
        words = re.findall(r'"([^"]*)"|(\S+)', entry.split(" ", 1)[1])
        tokens = " ".join(a or b for a, b in words).replace("\\-", "-").split()
        names = [t.rstrip(",") for t in tokens if t.startswith("--")]
        arguments = [t for t in tokens if re.fullmatch(r"[A-Z_]+", t)]
        for name in names:
            options[name] = arguments
    return options


def exit_statuses(manual, help_text):
    section = re.search(r"^\.SH EXIT STATUS\n(.*?)^\.SH ", manual, re.M | re.S).group(1)
    in_manual = set(re.findall(r"^\.B (\d+)$", section, re.M))
    footer = help_text[help_text.index("Exit status:"):]
    in_help = set(re.findall(r"(?:^|[:,]\s)(\d) ", footer, re.M))
    return in_manual, in_help


def main():
    quorl, page = sys.argv[1], sys.argv[2]
    help_text = subprocess.run([quorl, "--help"], capture_output=True, text=True,
                               check=True).stdout
    manual = open(page, encoding="utf-8").read()
    failures = []
    in_help, in_manual = help_options(help_text), manual_options(manual)
    if len(in_help) < 5:
        failures.append(f"too few options read from --help: {in_help}")
    for name in sorted(set(in_help) | set(in_manual)):
        if name not in in_manual:
            failures.append(f"{name} is in --help but not in the manual page")
        elif name not in in_help:
            failures.append(f"{name} is in the manual page but not in --help")
        elif in_help[name] != in_manual[name]:
            failures.append(f"{name}: --help takes {in_help[name]}, the manual {in_manual[name]}")
    statuses_manual, statuses_help = exit_statuses(manual, help_text)
    if not statuses_manual or statuses_manual != statuses_help:
        failures.append(f"exit statuses: manual {sorted(statuses_manual)}, "
                        f"--help {sorted(statuses_help)}")
    if "man quorl" not in help_text:
        failures.append("--help does not point to man quorl")
    for failure in failures:
        print(failure)
    print(f"{len(in_help)} options and exit statuses {sorted(statuses_manual)} compared")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
