"""Ctrl-C stops a long analysis from inside the call: KeyboardInterrupt, no further file
started, nothing left behind."""

import os
import subprocess
import sys

from conftest import song, write_wav

# The first input is a FIFO that carries the first seconds of a song whose header promises a
# minute, and then nothing while it stays open: its analysis is under way and can only end by
# the interrupt, whatever the machine's speed. Ctrl-C comes once its working files appear.
SCRIPT = """
import os, signal, threading, time, musicanalyse
working = os.environ["TMPDIR"]
head = open("song.wav", "rb").read(44 + 3 * 44100 * 4)
seen = set()
done = threading.Event()
def feed():
    with open("feed.wav", "wb") as fifo:
        fifo.write(head)
        fifo.flush()
        done.wait()
def watch():
    while not done.is_set():
        names = set(os.listdir(working))
        if names and not seen:
            os.kill(os.getpid(), signal.SIGINT)
        seen.update(names)
        time.sleep(0.001)
threads = [threading.Thread(target=feed), threading.Thread(target=watch)]
for thread in threads:
    thread.start()
try:
    musicanalyse.analyse_many(["feed.wav"] + ["song.wav"] * 99, jobs=1)
    print("finished")
except KeyboardInterrupt:
    print("interrupted")
done.set()
for thread in threads:
    thread.join()
print(len(seen))
"""


def test_ctrl_c_stops_analyse_many_inside_the_call(tmp_path):
    write_wav("song.wav", song(seconds=60.0), 44100)
    os.mkfifo("feed.wav")
    run = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True,
                         check=False, timeout=120)
    assert run.returncode == 0, run.stderr
    outcome, songs_started = run.stdout.split()
    assert outcome == "interrupted"
    # Only the song under way when Ctrl-C came ever had working files.
    assert int(songs_started) == 1
    assert os.listdir(tmp_path / "tmp") == []
