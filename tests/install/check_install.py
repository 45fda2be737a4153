#!/usr/bin/env python3
"""Installs the build into a staging prefix (cmake --install BUILD --prefix STAGE) and
runs the installed program and Python package from there, away from the build tree.

  check_install.py BUILD_DIR GUI(ON/OFF) [PYTHON PYTHON_PACKAGE_DIR]

PYTHON_PACKAGE_DIR is where the package goes, relative to the prefix.
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile


def run(command, **kwargs):
    done = subprocess.run(command, capture_output=True, text=True, timeout=300, **kwargs)
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(command)} exited with {done.returncode}:\n"
                         f"{done.stdout}{done.stderr}")
    return done.stdout


def main():
    build, gui = sys.argv[1], sys.argv[2] == "ON"
    python, package_dir = (sys.argv[3], sys.argv[4]) if len(sys.argv) > 4 else (None, None)
    stage = tempfile.mkdtemp(prefix="quorl-stage-")
    try:
        run(["cmake", "--install", build, "--prefix", stage])
        share = os.path.join(stage, "share")
        expected = ["bin/quorl", "share/man/man1/quorl.1", "share/doc/quorl/README.md",
                    "share/quorl/examples/microstrip.quorlin",
                    "share/quorl/examples/python/sweep_width.py",
                    "share/quorl/examples/python/sweep_cpw.py",
                    "share/quorl/examples/stacks/qubit-chip.toml",
                    "share/quorl/examples/layout/make_layout.py"]
        if gui:
            expected += ["share/quorl/run.bmp", "share/applications/quorl.desktop",
                         "share/icons/hicolor/32x32/apps/quorl.png"]
        missing = [name for name in expected if not os.path.isfile(os.path.join(stage, name))]
        if missing:
            raise SystemExit(f"not installed: {missing}")

        # The installed program on an installed example, from a folder outside the
        # build tree (the log goes beside the input, in the stage), with a clean
        # environment: no library or module path into the build.
        env = {"PATH": "/usr/bin:/bin", "HOME": stage, "LC_ALL": "C"}
        example = os.path.join(share, "quorl", "examples", "microstrip.quorlin")
        program = os.path.join(stage, "bin", "quorl")
        data = json.loads(run([program, "--json", "-", example], cwd=stage, env=env))
        if data["status"] != "ok" or len(data["inductance_pH_per_um"]) != 1:
            raise SystemExit(f"the installed program's run: {data}")
        if not os.path.isfile(example + ".log"):
            raise SystemExit("the installed program wrote no log beside the example")
        version = run([program, "--version"], env=env).strip()
        if version != f"quorl {data['version']}":
            raise SystemExit(f"--version says {version!r}, the JSON {data['version']!r}")
        # A batch run's program links no window toolkit; with the window, the installed
        # program finds its installed window module (which then finds no display here).
        linked = run(["ldd", program], env=env)
        if "libwx" in linked or "libgtk" in linked:
            raise SystemExit(f"the program links the window toolkit:\n{linked}")
        if gui:
            modules = glob.glob(os.path.join(stage, "lib*", "**", "quorl-window.so"),
                                recursive=True)
            if len(modules) != 1 or "libwx" not in run(["ldd", modules[0]], env=env):
                raise SystemExit(f"the window module is not installed as expected: {modules}")
            window = subprocess.run([program], capture_output=True, text=True, timeout=60,
                                    cwd=stage, env=env)
            if window.returncode != 1 or "no display could be opened" not in window.stderr:
                raise SystemExit(f"the installed window start says ({window.returncode}): "
                                 f"{window.stderr}")
        if shutil.which("man"):
            page = run(["man", "-l", os.path.join(share, "man", "man1", "quorl.1")],
                       env=dict(env, MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
            page = re.sub(".\b", "", page)  # no overstriking
            if "EXIT STATUS" not in page or "--json" not in page.replace("\u2010", "-"):
                raise SystemExit(f"the installed manual page reads:\n{page}")

        if python:
            # The installed package, with the interpreter it is built for, finds its
            # library and computes what the program computed.
            script = ("import json, sys, quorl, quorl.stack\n"
                      "r = quorl.solve_file(sys.argv[1])\n"
                      "print(json.dumps({'file': quorl.__file__, "
                      "'L': r.inductance.tolist()}))\n")
            site = os.path.join(stage, package_dir)
            if not os.path.isfile(os.path.join(site, "quorl", "layout.py")):
                raise SystemExit(f"quorl/layout.py is not installed in {site}")
            out = json.loads(run([python, "-c", script, example], cwd=stage,
                                 env=dict(env, PYTHONPATH=site)))
            if not os.path.realpath(out["file"]).startswith(os.path.realpath(site)):
                raise SystemExit(f"quorl was imported from {out['file']}, not from {site}")
            if out["L"] != data["inductance_pH_per_um"]:
                raise SystemExit(f"the module gives {out['L']}, the program "
                                 f"{data['inductance_pH_per_um']}")
        print(f"installed and ran: {version}" + (f", module in {package_dir}" if python else ""))
    finally:
        shutil.rmtree(stage, ignore_errors=True)


if __name__ == "__main__":
    main()
