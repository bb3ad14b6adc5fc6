"""When the system has no thread to give, nothing aborts: the work runs on the threads there
are (or on the caller's), and an analysis that cannot get one fails with one clear error.
The build's test seam makes chosen thread starts of each kind fail, counted from 1 in a fresh
process: the call's own worker ("call"), analyse_many's further threads ("batch") and each
song's source thread ("stream")."""

import json
import os
import subprocess
import sys

import pytest

from conftest import song, write_wav

SCRIPT = """
import json, musicanalyse, sys
try:
    if sys.argv[1] == "one":
        results = [musicanalyse.analyse("a.wav")]
    else:
        results = musicanalyse.analyse_many(["a.wav", "b.wav"], jobs=2)
    print(json.dumps([getattr(result, "tempo", None) or str(result) for result in results]))
except Exception as error:
    print(json.dumps([str(error)]))
"""


def run_script(call, failed=None):
    environment = dict(os.environ)
    if failed:
        environment["TAVLO_TEST_FAILED_THREAD_STARTS"] = failed
    run = subprocess.run([sys.executable, "-c", SCRIPT, call], env=environment,
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)


@pytest.mark.parametrize("call, failed, outcome", [
    ("one", "call:1", "result"),             # no worker thread: the call does the work itself
    ("many", "batch:1", "results"),          # one thread for both files
    ("many", "call:1 batch:1", "results"),   # every file on the caller's thread
    ("one", "stream:1", "error"),            # the song's graph gets no thread
    ("many", "stream:1-", "error"),          # no song's graph gets one
])
def test_no_thread_is_never_an_abort(call, failed, outcome):
    write_wav("a.wav", song(seconds=3.0), 44100)
    write_wav("b.wav", song(seconds=3.0, bpm=100.0, seed=2), 44100)
    printed = run_script(call, failed)
    if outcome == "error":
        assert printed and all("no thread could be started" in str(p) for p in printed), printed
    else:
        assert printed == run_script(call)
        assert all(isinstance(tempo, float) for tempo in printed), printed
