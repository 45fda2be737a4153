"""Shared paths of the Python tests. CTest passes QUORL_SOURCE_DIR and QUORL_BINARY (the
quorl program); PYTHONPATH points at the built package."""

import json
import os
import pathlib
import shutil
import subprocess

import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("QUORL_SOURCE_DIR",
                                         pathlib.Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE_DIR / "examples"
DATA = pathlib.Path(__file__).resolve().parent / "data"


@pytest.fixture
def command_line_json(tmp_path):
    """Runs the quorl program on a copy of a file (its log goes beside the copy) and
    returns (the copy's path, the parsed JSON, the report on standard output)."""
    binary = os.environ.get("QUORL_BINARY")
    if not binary:
        pytest.skip("QUORL_BINARY is not set: the quorl program is needed")

    def run(source, name=None):
        copy = tmp_path / (name or pathlib.Path(source).name)
        shutil.copyfile(source, copy)
        json_path = tmp_path / (copy.name + ".json")
        run = subprocess.run([binary, "--json", str(json_path), str(copy)],
                             capture_output=True, timeout=120)
        report = run.stdout.decode("utf-8", "replace")
        return copy, json.loads(json_path.read_text()), report

    return run
