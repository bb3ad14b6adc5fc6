"""Shared fixtures of the Python module's suites: made songs, the musicanalyse program to
compare with, and an environment of their own (registry, drive C, temporary directory)."""

import json
import os
import subprocess
import wave

import numpy as np
import pytest

PROGRAM = os.environ.get("MUSICANALYSE_PROGRAM", "musicanalyse")


def song(seconds=4.0, rate=44100, channels=2, bpm=120.0, seed=1):
    """A drum-like song as int16 frames (shape (n, channels)): noise bursts on the beats,
    hi-hat ticks between them (something above 8 kHz for the flash hints) and a tone."""
    rng = np.random.default_rng(seed)
    n = int(seconds * rate)
    t = np.arange(n) / rate
    signal = 0.2 * np.sin(2 * np.pi * 220.0 * t)
    beat = 60.0 / bpm
    burst = int(0.08 * rate)
    decay = np.exp(-np.arange(burst) / (0.015 * rate))
    for start in np.arange(0.0, seconds, beat):
        i = int(start * rate)
        piece = min(burst, n - i)
        signal[i:i + piece] += 0.7 * rng.standard_normal(piece) * decay[:piece]
        j = int((start + beat / 2) * rate)
        if j < n:
            tick = min(burst // 4, n - j)
            noise = rng.standard_normal(tick + 1)
            signal[j:j + tick] += 0.3 * np.diff(noise) * decay[:tick]
    frames = np.stack([signal * (1.0 - 0.1 * c) for c in range(channels)], axis=1)
    return np.clip(np.round(frames * 32767 * 0.8), -32768, 32767).astype(np.int16)


def write_wav(path, frames, rate):
    """Writes int16 frames of shape (n,) or (n, channels) as a PCM WAV file."""
    frames = np.asarray(frames, dtype="<i2")
    channels = 1 if frames.ndim == 1 else frames.shape[1]
    with wave.open(str(path), "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(frames.tobytes())
    return path


def write_float_wav(path, frames, rate):
    """Writes float32 frames of shape (n, channels) as a 32-bit float WAV file."""
    frames = np.asarray(frames, dtype="<f4")
    raw = str(path) + ".f32"
    frames.tofile(raw)
    ffmpeg("-f", "f32le", "-ar", str(rate), "-ac", str(frames.shape[1]), "-i", raw,
           "-c:a", "pcm_f32le", str(path))
    os.remove(raw)
    return path


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments], check=True)


def run_program(*arguments, cwd=None):
    """Runs the musicanalyse program; returns the finished process (text output)."""
    return subprocess.run([PROGRAM, "-q", *arguments], cwd=cwd, capture_output=True,
                          text=True, check=False)


def program_json(path):
    """The data file the program writes for `path`, parsed, from its --json line."""
    run = run_program("--json", "-o", str(path) + ".cli.json", str(path))
    assert run.returncode == 0, run.stderr
    return data_members(run.stdout, path)


def data_members(json_line, path):
    """The data file's members of a --json line, which names the input first."""
    printed = json.loads(json_line)
    assert printed.pop("input") == str(path)
    return printed


def program_error(path):
    """The one line the program prints on standard error for a file it cannot analyse."""
    run = run_program(str(path))
    assert run.returncode == 1, run
    lines = run.stderr.splitlines()
    assert len(lines) == 1, run.stderr
    return lines[0]


@pytest.fixture(autouse=True)
def own_environment(tmp_path, monkeypatch):
    """Each test gets an empty filter registry, an empty drive C (no diagnostic switches)
    and a temporary directory of its own, which the module must leave empty."""
    for name in ("registry", "drive-c", "tmp"):
        (tmp_path / name).mkdir()
    monkeypatch.setenv("TAVLO_REGISTRY", str(tmp_path / "registry"))
    monkeypatch.setenv("TAVLO_DRIVE_C", str(tmp_path / "drive-c"))
    monkeypatch.setenv("TMPDIR", str(tmp_path / "tmp"))
    work = tmp_path / "work"
    work.mkdir()
    monkeypatch.chdir(work)
    yield work
    assert os.listdir(tmp_path / "tmp") == [], "the module left working files behind"


@pytest.fixture(scope="session")
def stereo_song():
    return song()
