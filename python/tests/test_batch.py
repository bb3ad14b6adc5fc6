"""analyse_many: files on several threads give what one at a time gives, in input order,
failures in their place."""

import musicanalyse
import pytest
from conftest import song, write_wav


@pytest.fixture
def sixteen_songs():
    return [write_wav("song%02d.wav" % i, song(seconds=3.0, bpm=90 + 5 * i, seed=i), 44100)
            for i in range(16)]


def test_four_threads_equal_one_at_a_time(sixteen_songs):
    one_at_a_time = [musicanalyse.analyse(path) for path in sixteen_songs]
    assert musicanalyse.analyse_many(sixteen_songs, jobs=4) == one_at_a_time
    assert musicanalyse.analyse_many(sixteen_songs, jobs=1) == one_at_a_time
    assert len({result.tempo for result in one_at_a_time}) > 1


def test_failures_take_their_place_and_the_others_are_analysed(sixteen_songs):
    with open("noise.bin", "wb") as noise:
        noise.write(bytes(range(256)) * 64)
    paths = [sixteen_songs[0], "missing.wav", "noise.bin", sixteen_songs[1]]
    results = musicanalyse.analyse_many(paths, jobs=3)
    assert results[0] == musicanalyse.analyse(sixteen_songs[0])
    assert results[3] == musicanalyse.analyse(sixteen_songs[1])
    assert type(results[1]) is FileNotFoundError
    assert str(results[1]) == "missing.wav: no such file"
    assert isinstance(results[2], musicanalyse.DecodeError)
    assert str(results[2]).startswith("noise.bin: ")


def test_empty_list_and_default_jobs(sixteen_songs):
    assert musicanalyse.analyse_many([]) == []
    assert musicanalyse.analyse_many(iter(sixteen_songs[:2])) == [
        musicanalyse.analyse(path) for path in sixteen_songs[:2]]


@pytest.mark.parametrize("arguments, exception", [
    (([], 0), ValueError),
    (([], 2000), ValueError),
    (([], 1.5), TypeError),
    (([1],), TypeError),
])
def test_bad_arguments(arguments, exception):
    with pytest.raises(exception):
        musicanalyse.analyse_many(*arguments)
