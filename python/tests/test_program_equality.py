"""analyse(path) gives what the musicanalyse program gives for the same file: the same data
file text, and member for member the same values, floats to the bit."""

import json

import numpy as np
import pytest

import musicanalyse
from conftest import data_members, ffmpeg, program_json, run_program, song, write_wav

FORMATS = {
    "wav": [],
    "flac": ["-c:a", "flac"],
    "mp3": ["-c:a", "libmp3lame", "-b:a", "128k"],
}


@pytest.fixture(params=sorted(FORMATS))
def song_file(request, stereo_song):
    wav = write_wav("source.wav", stereo_song, 44100)
    if request.param == "wav":
        return wav
    target = "song." + request.param
    ffmpeg("-i", wav, *FORMATS[request.param], target)
    return target


def float32(values):
    return np.array(values, dtype=np.float64).astype(np.float32)


def test_every_member_equals_the_program_json(song_file):
    result = musicanalyse.analyse(song_file)
    expected = program_json(song_file)
    assert result.to_dict() == expected
    assert np.float32(expected["tempo"]) == np.float32(result.tempo)
    for name, series in (("cutHints", result.cut_hints), ("flashHints", result.flash_hints),
                         ("loudness", result.loudness)):
        assert series.times.dtype == np.float32 and series.values.dtype == np.float32
        assert series.times.tobytes() == float32(expected[name]["time"]).tobytes(), name
        assert series.values.tobytes() == float32(expected[name]["value"]).tobytes(), name
    assert result.sample_min == expected["sampleRange"]["min"]
    assert result.sample_max == expected["sampleRange"]["max"]
    assert result.mean_packet_mean == expected["packetStatistics"]["meanPacketMean"]
    assert result.mean_packet_var == expected["packetStatistics"]["meanPacketVar"]
    assert len(result.cut_hints) > 1 and len(result.flash_hints) > 0


def test_to_json_is_the_program_data_file_byte_for_byte(song_file):
    run = run_program("-o", "program.json", song_file)
    assert run.returncode == 0, run.stderr
    with open("program.json", encoding="utf-8") as written:
        assert musicanalyse.analyse(song_file).to_json() == written.read()


def test_packet_size_changes_only_the_packet_statistics_as_in_the_program(stereo_song):
    path = write_wav("song.wav", stereo_song, 44100)
    default = musicanalyse.analyse(path).to_dict()
    for frames in (256, 777, 65536):
        cut = musicanalyse.analyse(path, packet_frames=frames).to_dict()
        run = run_program("--json", "--packet-frames", str(frames), "-o", "p.json", path)
        assert cut == data_members(run.stdout, path), frames
        # The packet statistics are means over packets, so they follow the cutting.
        assert cut.pop("packetStatistics") != default["packetStatistics"]
        assert cut == {k: v for k, v in default.items() if k != "packetStatistics"}, frames


def test_resampled_and_mixed_down_files_follow_the_program():
    # 6 channels at 192 kHz: mixed to stereo and resampled to 96 kHz, as the program does.
    ffmpeg("-f", "lavfi", "-i", "sine=f=300:d=2:r=192000", "-filter_complex",
           "[0]asplit=6[a][b][c][d][e][f];[a][b][c][d][e][f]join=inputs=6:channel_layout=5.1",
           "wide.wav")
    assert musicanalyse.analyse("wide.wav").to_dict() == program_json("wide.wav")


def test_path_like_and_bytes_paths(stereo_song):
    import pathlib
    write_wav("song.wav", stereo_song, 44100)
    by_text = musicanalyse.analyse("song.wav")
    assert musicanalyse.analyse(pathlib.Path("song.wav")) == by_text
    assert musicanalyse.analyse(b"song.wav") == by_text
    assert json.loads(by_text.to_json()) == by_text.to_dict()


@pytest.mark.parametrize("extension", ["wav", "mp3"])
def test_truncated_files_warn_as_the_program_does(extension, stereo_song):
    full = write_wav("full.wav", stereo_song, 44100)
    if extension == "mp3":
        full = "full.mp3"
        ffmpeg("-i", "full.wav", *FORMATS["mp3"], full)
    name = "cut." + extension
    with open(full, "rb") as whole, open(name, "wb") as cut:
        data = whole.read()
        cut.write(data[:len(data) // 2])
    with pytest.warns(musicanalyse.DecodeWarning) as warned:
        result = musicanalyse.analyse(name)
    run = run_program("--json", "-o", "cut.json", name)
    assert run.returncode == 0
    assert ["musicanalyse: " + str(w.message) for w in warned] == run.stderr.splitlines()
    assert [name + ": warning: " + w for w in result.warnings] == [str(w.message) for w in warned]
    assert "truncated" in result.warnings[-1]
    assert result.to_dict() == data_members(run.stdout, name)


@pytest.mark.parametrize("seconds", [0.02, 0.5, 0.99])
def test_songs_shorter_than_a_second_are_analysed_with_the_program_warning(seconds):
    samples = song(seconds=seconds, channels=1)
    write_wav("short.wav", samples, 44100)
    with pytest.warns(musicanalyse.ShortSongWarning) as warned:
        from_file = musicanalyse.analyse("short.wav")
    run = run_program("--json", "-o", "short.json", "short.wav")
    assert run.returncode == 0
    assert ["musicanalyse: " + str(w.message) for w in warned] == run.stderr.splitlines()
    assert from_file.to_dict() == data_members(run.stdout, "short.wav")
    with pytest.warns(musicanalyse.ShortSongWarning):
        assert musicanalyse.analyse(samples, 44100) == from_file


def test_a_result_read_without_its_arrays_does_not_import_numpy(stereo_song):
    # NumPy's first import costs more than a short song's analysis; only the arrays need it.
    import subprocess
    import sys
    write_wav("song.wav", stereo_song, 44100)
    script = """if True:
        import sys, musicanalyse
        result = musicanalyse.analyse("song.wav")
        summary = (result.tempo, len(result.to_json()), result.sample_max, repr(result))
        result.save("saved.json")
        assert "numpy" not in sys.modules, "imported before any array was read"
        hints = result.cut_hints
        assert "numpy" in sys.modules
        assert result.cut_hints is hints and hints.times is result.cut_hints.times
        print(hints.times.tobytes().hex(), result.loudness.values.tobytes().hex())
    """
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         check=False)
    assert run.returncode == 0, run.stderr
    expected = musicanalyse.analyse("song.wav")
    assert run.stdout.split() == [expected.cut_hints.times.tobytes().hex(),
                                  expected.loudness.values.tobytes().hex()]


@pytest.mark.parametrize("loudness", ["rank", "decibel"])
def test_loudness_gives_the_program_loudness_option_whatever_the_switch_file(
        loudness, own_environment, stereo_song):
    path = write_wav("song.wav", stereo_song, 44100)
    run = run_program("--json", "--loudness", loudness, "-o", "program.json", path)
    assert run.returncode == 0, run.stderr
    expected = data_members(run.stdout, path)
    # The switch file asks for decibels; a choice wins over it, None leaves it to decide.
    switch = own_environment.parent / "drive-c" / "TavloDebug"
    switch.mkdir()
    (switch / "DecibelLoudnessNormalization.txt").touch()
    analyser = musicanalyse.Analyser(44100, 2, loudness=loudness)
    analyser.push(stereo_song)
    for result in (musicanalyse.analyse(path, loudness=loudness),
                   musicanalyse.analyse(stereo_song, 44100, loudness=loudness),
                   musicanalyse.analyse_many([path], loudness=loudness)[0],
                   analyser.finish()):
        assert result.to_dict() == expected
    by_switch = musicanalyse.analyse(path).to_dict()
    assert (by_switch == expected) == (loudness == "decibel")


@pytest.mark.parametrize("loudness,error", [("loud", ValueError), ("", ValueError),
                                            (1, TypeError), (b"rank", TypeError)])
def test_loudness_other_than_rank_decibel_or_none_is_refused(loudness, error, stereo_song):
    with pytest.raises(error, match="loudness must be"):
        musicanalyse.analyse(stereo_song, 44100, loudness=loudness)
    with pytest.raises(error, match="loudness must be"):
        musicanalyse.Analyser(44100, 2, loudness=loudness)
