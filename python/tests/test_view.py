"""Result.save_view writes the page the program's --view writes, byte for byte."""

import os

import pytest

import musicanalyse
from conftest import run_program, write_wav


def read(path):
    with open(path, "rb") as page:
        return page.read()


@pytest.mark.parametrize("audio", ["link", "none"])
def test_page_equals_the_programs(stereo_song, audio):
    write_wav("song.wav", stereo_song, 44100)
    run = run_program("--view", "program.html", "--view-audio", audio, "song.wav")
    assert run.returncode == 0, run.stderr
    musicanalyse.analyse("song.wav").save_view("saved.html", audio=audio)
    assert read("saved.html") == read("program.html")
    assert (b'"kind":"link","src":"song.wav"' in read("saved.html")) == (audio == "link")


def test_page_of_an_array_has_no_sound(stereo_song):
    musicanalyse.analyse(stereo_song, 44100).save_view("array.html")
    page = read("array.html")
    assert b'"fileName":"NumPy array"' in page and b'"kind":"none"' in page


@pytest.mark.parametrize("path, audio, error, words", [
    ("page.html", "loud", ValueError, "audio must be"),
    ("page.html", "embed", musicanalyse.SaveError, "compressed format"),
    ("missing/page.html", "link", musicanalyse.SaveError, "cannot write the page"),
])
def test_refusals_leave_no_page(stereo_song, path, audio, error, words):
    write_wav("song.wav", stereo_song, 44100)
    result = musicanalyse.analyse("song.wav")
    with pytest.raises(error, match=words):
        result.save_view(path, audio=audio)
    assert not os.path.exists(path)
    assert sorted(os.listdir(".")) == ["song.wav"]
