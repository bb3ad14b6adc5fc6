"""After cmake --install the module imports from the prefix and finds the analyser module
through the installed layout, with nothing registered and the build tree out of reach."""

import json
import os
import shutil
import subprocess
import sys

import pytest

from conftest import program_json, write_wav

BUILD_DIR = os.environ.get("MUSICANALYSE_BUILD_DIR")
INSTALL_DIR = os.environ.get("MUSICANALYSE_PYTHON_INSTALL_DIR")


@pytest.mark.skipif(not (BUILD_DIR and INSTALL_DIR), reason="the build names its tree")
def test_installed_module_analyses_a_file(tmp_path, stereo_song):
    prefix = tmp_path / "prefix"
    # cmake is not the project's: a sanitizer runtime preloaded for the module stays out of it.
    plain = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", str(prefix)], check=True,
                   capture_output=True, env=plain, timeout=300)
    write_wav("x.wav", stereo_song, 44100)
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    environment["PYTHONPATH"] = str(prefix / INSTALL_DIR)
    script = ("import musicanalyse; print(musicanalyse.__file__); "
              "print(musicanalyse.analyse('x.wav').tempo)")
    run = subprocess.run([sys.executable, "-c", script], env=environment, capture_output=True,
                         text=True, check=False)
    assert run.returncode == 0, run.stderr
    location, tempo = run.stdout.splitlines()
    assert location.startswith(str(prefix))
    assert float(tempo) == program_json("x.wav")["tempo"]
    # The type stubs beside it, and the module as a program.
    assert (prefix / INSTALL_DIR / "musicanalyse.pyi").is_file()
    run = subprocess.run([sys.executable, "-m", "musicanalyse", "x.wav"], env=environment,
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout)["tempo"] == program_json("x.wav")["tempo"]
    shutil.rmtree(prefix)
