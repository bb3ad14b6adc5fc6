"""Result.save_view writes the page the program's --view writes, byte for byte."""

import base64
import json
import os
import re
import subprocess

import numpy as np
import pytest

import musicanalyse
from conftest import run_program, song, write_wav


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
    ("missing/page.html", "link", musicanalyse.SaveError, "cannot write the page"),
])
def test_refusals_leave_no_page(stereo_song, path, audio, error, words):
    write_wav("song.wav", stereo_song, 44100)
    result = musicanalyse.analyse("song.wav")
    with pytest.raises(error, match=words):
        result.save_view(path, audio=audio)
    assert not os.path.exists(path)
    assert sorted(os.listdir(".")) == ["song.wav"]


def embedded_audio(path):
    """The page's data block's audio member and the audio bytes the page carries."""
    page = read(path).decode()
    data = json.loads(re.search(r'<script type="application/json" id="song-data">(.*?)</script>',
                                page, re.S).group(1))
    audio = re.search(r'<script type="text/plain" id="audio-data">(.*?)</script>', page, re.S)
    return data["audio"], base64.b64decode(audio.group(1))


def decoded(compressed, rate, channels):
    """The file decoded by FFmpeg's own program, as int16 frames of shape (n, channels)."""
    with open("embedded.webm", "wb") as out:
        out.write(compressed)
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_name",
                            "-of", "csv=p=0", "embedded.webm"],
                           capture_output=True, text=True, check=True)
    assert probe.stdout.strip() == "opus"
    pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", "embedded.webm", "-f", "s16le",
                          "-ar", str(rate), "-ac", str(channels), "-"],
                         capture_output=True, check=True).stdout
    return np.frombuffer(pcm, dtype="<i2").reshape(-1, channels)


def stated_size(size):
    return f"{size} bytes" if size < 1024 else f"{size / 1024:.0f} kB"


# A song browsers cannot play as it is goes in compressed: Opus in WebM that decodes to the
# song itself (its length to the sample after the codec's priming, its sound), at the size
# the page states. Mono at another rate takes the resampler; standard input has no file.
@pytest.mark.parametrize("rate, channels, stdin", [(44100, 2, False), (22050, 1, False),
                                                   (44100, 2, True)])
def test_embedded_wav_is_compressed(rate, channels, stdin):
    frames = song(seconds=3.0, rate=rate, channels=channels)
    write_wav("song.wav", frames, rate)
    with open("song.wav", "rb") as wav:
        run = subprocess.run([os.environ.get("MUSICANALYSE_PROGRAM", "musicanalyse"), "-q",
                              "--view", "program.html", "--view-audio", "embed",
                              "-" if stdin else "song.wav"],
                             stdin=wav, capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    audio, compressed = embedded_audio("program.html")
    assert audio["kind"] == "embedded" and audio["mime"] == "audio/webm"
    assert audio["bytes"] == len(compressed)
    assert stated_size(len(compressed)) + ")" in audio["note"], audio["note"]
    back = decoded(compressed, rate, channels)
    assert abs(len(back) - len(frames)) <= rate // 1000, (len(back), len(frames))
    # Opus codes noise by its spectrum, not its waveform: the 10 ms levels match closely, the
    # samples only roughly, and only in place (one sample off, the error is above 70 %).
    width = rate // 100
    n = min(len(back), len(frames)) // width * width
    original, copy = frames[:n].astype(float), back[:n].astype(float)
    level = lambda x: np.sqrt(np.mean(x.reshape(-1, width, channels)**2, axis=1))
    assert np.mean(np.abs(level(copy) - level(original))) < 0.05 * np.mean(level(original))
    assert np.sqrt(np.mean((copy - original)**2)) < 0.5 * np.sqrt(np.mean(original**2))
    if not stdin:
        musicanalyse.analyse("song.wav").save_view("saved.html", audio="embed")
        assert read("saved.html") == read("program.html")


def test_array_has_no_song_to_embed(stereo_song):
    result = musicanalyse.analyse(stereo_song, 44100)
    with pytest.raises(musicanalyse.SaveError, match="no song to embed"):
        result.save_view("page.html", audio="embed")
    assert not os.path.exists("page.html")
