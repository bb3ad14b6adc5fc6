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
    ("missing/out.json", None, ["-o", "missing/out.json"]),
    ("kept.json/out.json", None, ["-o", "kept.json/out.json"]),
    ("out.json", "missing/out.txt", ["-o", "out.json", "--labels=missing/out.txt"]),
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
