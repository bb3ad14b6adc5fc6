"""Result.save writes through the data store what the program writes; a failed save keeps
what was there and leaves nothing."""

import os

import pytest

import musicanalyse
from conftest import run_program, write_wav


@pytest.fixture
def analysed(stereo_song):
    write_wav("song.wav", stereo_song, 44100)
    return musicanalyse.analyse("song.wav")


def read(path):
    with open(path, encoding="utf-8") as text:
        return text.read()


def test_data_file_and_label_track_equal_the_program(analysed):
    run = run_program("-o", "program.json", "--labels=program.txt", "song.wav")
    assert run.returncode == 0, run.stderr
    analysed.save("saved.json", labels="saved.txt")
    assert read("saved.json") == read("program.json") == analysed.to_json()
    assert read("saved.txt") == read("program.txt")
    assert read("saved.txt").startswith("0.")
    analysed.save("plain.json")
    assert read("plain.json") == analysed.to_json()
    assert not os.path.exists("plain.labels.txt")


@pytest.mark.parametrize("data, labels, program_arguments", [
    ("kept.json/out.json", None, ["-o", "kept.json/out.json"]),
    ("out.json", "kept.json/out.txt", ["-o", "out.json", "--labels=kept.json/out.txt"]),
])
def test_failed_saves_raise_the_program_line_and_leave_nothing(analysed, data, labels,
                                                                program_arguments):
    os.mkdir("folder")
    with open("kept.json", "w") as kept:
        kept.write("kept")
    before = sorted(os.listdir("."))
    with pytest.raises(musicanalyse.SaveError) as raised:
        analysed.save(data, labels=labels)
    assert sorted(os.listdir(".")) == before and os.listdir("folder") == []
    run = run_program(*program_arguments, "song.wav")
    assert run.returncode == 1
    assert run.stderr.splitlines() == ["musicanalyse: song.wav: " + str(raised.value)]


# Unlike the program, which makes the directories its outputs go to, save() writes only into
# a directory that is there, as open() does.
@pytest.mark.parametrize("data, labels", [
    ("missing/out.json", None),
    ("out.json", "missing/out.txt"),
])
def test_a_missing_directory_is_a_failed_save_that_leaves_nothing(analysed, data, labels):
    before = sorted(os.listdir("."))
    with pytest.raises(musicanalyse.SaveError, match="missing/out.*No such file or directory"):
        analysed.save(data, labels=labels)
    assert sorted(os.listdir(".")) == before


def test_a_failed_label_track_keeps_the_data_file_there_before(analysed):
    with open("kept.json", "w") as kept:
        kept.write("kept")
    os.mkdir("labels.txt")
    with pytest.raises(musicanalyse.SaveError, match="labels.txt: it is a directory"):
        analysed.save("kept.json", labels="labels.txt")
    assert read("kept.json") == "kept"


def test_the_same_file_for_both_is_refused(analysed):
    with pytest.raises(musicanalyse.SaveError, match="cannot save both.json"):
        analysed.save("both.json", labels="both.json")
    assert not os.path.exists("both.json")


def test_a_failed_save_never_removes_a_file_another_process_put_there(stereo_song):
    """A save that fails after its data file is in place takes that file away again, but only
    while it is still the file it wrote: here another process replaces it in between."""
    import subprocess
    import sys
    import time

    write_wav("song.wav", stereo_song, 44100)
    os.mkfifo("hold")
    environment = dict(os.environ)
    environment["LD_PRELOAD"] = (environment.get("LD_PRELOAD", "") + " " +
                                 os.environ["TAVLO_HOLD_AFTER_RENAME_LIBRARY"]).strip()
    environment["TAVLO_HOLD_AFTER_RENAME_TO"] = "out.json"
    environment["TAVLO_HOLD_FIFO"] = "hold"
    # The label track names the data file: refused once the data file has been written.
    saver = subprocess.Popen(
        [sys.executable, "-c",
         "import musicanalyse\n"
         "try:\n"
         "    musicanalyse.analyse('song.wav').save('out.json', labels='out.json')\n"
         "except musicanalyse.SaveError as error:\n"
         "    print(error)\n"],
        env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        # The saver holds the FIFO's reading end once out.json is in place.
        held = None
        while held is None and saver.poll() is None:
            try:
                held = os.open("hold", os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                time.sleep(0.01)
        assert held is not None, saver.communicate()
        with open("theirs.json", "w") as theirs:
            theirs.write("theirs")
        os.replace("theirs.json", "out.json")
        os.close(held)
        out, err = saver.communicate(timeout=120)
    finally:
        if saver.poll() is None:
            saver.kill()
            saver.wait()
    assert saver.returncode == 0, err
    assert out.startswith("cannot save out.json"), out + err
    assert read("out.json") == "theirs"


@pytest.mark.parametrize("path, labels", [
    ("a.json\0b", None), (b"a.json\0b", None), ("a.json", "a.txt\0b"),
])
def test_a_path_holding_a_nul_is_refused_as_os_refuses_it(analysed, path, labels):
    with pytest.raises(ValueError, match="^embedded null byte$"):
        analysed.save(path, labels=labels)
    assert sorted(os.listdir(".")) == ["song.wav"]


def test_save_takes_every_kind_of_path(analysed):
    """str, bytes, os.PathLike, and a name that is not UTF-8 (as Python passes it in a str)."""
    import pathlib
    odd = os.fsdecode(b"odd\xff.json")
    for path in ("text.json", b"bytes.json", pathlib.Path("pathlike.json"), odd):
        analysed.save(path)
        assert read(path) == analysed.to_json()
    assert os.path.exists(b"odd\xff.json")
