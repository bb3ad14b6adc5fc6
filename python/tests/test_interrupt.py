"""Ctrl-C stops a long analysis from inside the call: KeyboardInterrupt, no further file
started, nothing left behind."""

import os
import subprocess
import sys

from conftest import song, write_wav

SCRIPT = """
import os, signal, threading, time, musicanalyse
working = os.environ["TMPDIR"]
seen = set()
def watch():
    # Ctrl-C once the first song is under way; then note every song started after it.
    while not done.is_set():
        names = set(os.listdir(working))
        if names and not seen:
            os.kill(os.getpid(), signal.SIGINT)
        seen.update(names)
        time.sleep(0.001)
done = threading.Event()
watcher = threading.Thread(target=watch)
watcher.start()
try:
    musicanalyse.analyse_many(["song.wav"] * 100, jobs=1)
    print("finished")
except KeyboardInterrupt:
    print("interrupted")
done.set()
watcher.join()
print(len(seen))
"""


def test_ctrl_c_stops_analyse_many_inside_the_call(tmp_path):
    write_wav("song.wav", song(seconds=60.0), 44100)
    run = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True,
                         check=False)
    assert run.returncode == 0, run.stderr
    outcome, songs_started = run.stdout.split()
    assert outcome == "interrupted"
    assert int(songs_started) <= 2
    assert os.listdir(tmp_path / "tmp") == []
