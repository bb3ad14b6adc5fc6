"""python3 -m musicanalyse FILE... prints the JSON lines musicanalyse --json prints, byte for
byte and in the order given, failures included, and writes no file."""

import os
import subprocess
import sys

from conftest import PROGRAM, song, write_wav


def run_module(*arguments):
    return subprocess.run([sys.executable, "-m", "musicanalyse", *arguments],
                          capture_output=True, check=False)


def test_the_lines_are_the_programs(tmp_path):
    write_wav("a.wav", song(seconds=2.0, seed=1), 44100)
    write_wav("b.wav", song(seconds=1.5, rate=22050, channels=1, seed=2), 22050)
    odd = os.fsdecode(b"odd\xff.wav")  # a name that is not UTF-8: "inputBytes"
    write_wav(odd, song(seconds=0.5, seed=3), 44100)  # and a short song's warning
    inputs = ["b.wav", "missing.wav", odd, "a.wav"]
    before = sorted(os.listdir("."))
    module = run_module("-j", "2", *inputs)
    assert sorted(os.listdir(".")) == before
    program = subprocess.run([PROGRAM, "-q", "--json", "-o", str(tmp_path / "out") + "/",
                              *inputs], capture_output=True, check=False)
    assert module.returncode == program.returncode == 1
    assert module.stdout == program.stdout
    assert len(module.stdout.splitlines()) == 4
    assert b"odd\xff.wav: warning: shorter than a second" in module.stderr
    assert b"missing.wav: no such file" in module.stderr


def test_loudness_is_the_programs_option(tmp_path):
    write_wav("a.wav", song(seconds=3.0, seed=4), 44100)
    module = run_module("--loudness", "decibel", "a.wav")
    program = subprocess.run([PROGRAM, "-q", "--json", "--loudness", "decibel", "-o",
                              str(tmp_path / "a.json"), "a.wav"], capture_output=True,
                             check=False)
    assert module.returncode == program.returncode == 0
    assert module.stdout == program.stdout
    assert module.stdout != run_module("a.wav").stdout


def test_every_file_analysed_exits_0_and_bad_options_exit_2():
    write_wav("a.wav", song(seconds=1.0), 44100)
    assert run_module("a.wav").returncode == 0
    for arguments in ([], ["--packet-frames", "100", "a.wav"], ["-j", "0", "a.wav"],
                      ["--loudness", "loud", "a.wav"]):
        run = run_module(*arguments)
        assert run.returncode == 2, arguments
        assert run.stdout == b""
