"""Generated drum tracks with known beat times, for scoring the beat grid.

Kick and snare fall on the beats (kick on 1 and 3, snare on 2 and 4, or a kick on every
beat), hats on subdivisions of the beat (eighths, sixteenths or triplets), with swing moving
the off-beat hats late. Velocities vary a little on every hit, and the accent pattern says
which hats are loud. The beat times returned are the onsets of the kicks and snares.
"""
import json
import os
import subprocess
import wave

import numpy as np


def _normalised(sound, rate):
    """The sound scaled to a power of 1 over its first 50 ms, so that levels compare."""
    head = sound[: int(0.05 * rate)]
    return sound / np.sqrt(np.mean(head * head))


def _kick(rate, rng):
    t = np.arange(int(0.45 * rate)) / rate
    sweep = 45.0 + 75.0 * np.exp(-t / 0.04)
    phase = 2 * np.pi * np.cumsum(sweep) / rate
    click = rng.uniform(-1, 1, t.size) * np.exp(-t / 0.003) * 0.3
    return _normalised(np.sin(phase) * np.exp(-t / 0.12) + click, rate)


def _snare(rate, rng):
    t = np.arange(int(0.3 * rate)) / rate
    noise = rng.uniform(-1, 1, t.size)
    noise = noise - 0.6 * np.concatenate(([0.0], noise[:-1]))  # brighter than white
    tone = np.sin(2 * np.pi * 190.0 * t) * np.exp(-t / 0.04)
    return _normalised(0.7 * noise * np.exp(-t / 0.07) + 0.5 * tone, rate)


def _hat(rate, rng, open_hat):
    t = np.arange(int((0.25 if open_hat else 0.08) * rate)) / rate
    noise = rng.uniform(-1, 1, t.size)
    noise = np.diff(noise, prepend=0.0)  # high-passed
    return _normalised(noise * np.exp(-t / (0.09 if open_hat else 0.018)), rate)


def drum_track(bpm, seconds, rate, channels, hats="8", swing=0.0, kick="13", accent="none",
               hat_level=0.3, snare_level=0.8, jitter=0.0, seed=1):
    """Returns (samples int16 [frames, channels], beat times in seconds).

    hats: "8", "16" or "3" (hats per beat: 2, 4, 3); swing: the share of the beat (or of the
    half beat for sixteenths) by which the off-beat hat is late, 0 for straight time (1/6
    moves an eighth to the triplet's last third); kick: "13" (kick on 1 and 3, snare on 2 and
    4) or "all" (a kick on every beat, a snare added on 2 and 4); accent: "none", "on" (hats on
    the beat loud), "off" (the off-beat hats loud and open), "random"; jitter: the spread of
    every hit's time in seconds (0 for a steady track; beat times keep the played onsets).
    """
    rng = np.random.default_rng(seed)
    frames = int(seconds * rate)
    mix = np.zeros((frames, 2))
    period = 60.0 / bpm
    first = rng.uniform(0.05, 0.6)
    kick_sound, snare_sound = _kick(rate, rng), _snare(rate, rng)
    closed_hat, open_hat = _hat(rate, rng, False), _hat(rate, rng, True)
    per_beat = {"8": 2, "16": 4, "3": 3}[hats]
    pan = {"kick": (1.0, 1.0), "snare": (0.8, 1.0), "hat": (1.0, 0.55)}

    def add(sound, time, gain, where):
        start = int(round(time * rate))
        if start < 0 or start >= frames:
            return
        end = min(frames, start + sound.size)
        left, right = pan[where]
        mix[start:end, 0] += sound[: end - start] * gain * left
        mix[start:end, 1] += sound[: end - start] * gain * right

    beats = []
    k = 0
    while True:
        beat = first + k * period
        if beat >= seconds - 0.05:
            break
        onset = beat + rng.normal(0.0, jitter) if jitter > 0 else beat
        beats.append(onset)
        velocity = rng.uniform(0.85, 1.0)
        if kick == "all" or k % 2 == 0:
            add(kick_sound, onset, 0.9 * velocity * (1.1 if k % 4 == 0 else 1.0), "kick")
        if k % 2 == 1:
            add(snare_sound, onset, snare_level * velocity, "snare")
        for j in range(per_beat):
            offset = j / per_beat
            if swing and per_beat in (2, 4) and j % 2 == 1:
                offset += swing * (2.0 / per_beat)
            if accent == "on":
                gain = 1.0 if j == 0 else 0.55
            elif accent == "off":
                gain = 1.0 if j == per_beat // 2 else 0.55
            elif accent == "random":
                gain = rng.uniform(0.4, 1.0)
            else:
                gain = 0.8
            sound = open_hat if accent == "off" and j == per_beat // 2 else closed_hat
            time = beat + offset * period
            if jitter > 0:
                time += rng.normal(0.0, jitter)
            add(sound, time, hat_level * gain * rng.uniform(0.9, 1.0), "hat")
        k += 1

    peak = np.max(np.abs(mix)) or 1.0
    mix *= 0.9 / peak
    if channels == 1:
        mix = mix.mean(axis=1, keepdims=True)
    samples = np.round(mix * 32767).astype(np.int16)
    return samples, np.array(beats)


def write_wav(path, samples, rate):
    with wave.open(path, "wb") as out:
        out.setnchannels(samples.shape[1])
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(samples.tobytes())


def run_grid(case, work, musicanalyse, printer):
    """Generates the case's track, analyses it with the program and fits its grid.

    Returns (reference beats, data file, grid) where grid is what beatgrid_print prints."""
    samples, beats = drum_track(**case)
    song = os.path.join(work, "track.wav")
    data = os.path.join(work, "track.json")
    write_wav(song, samples, case["rate"])
    subprocess.run([musicanalyse, "-q", "-o", data, song], check=True, stdout=subprocess.DEVNULL)
    with open(data) as f:
        analysis = json.load(f)
    grid = json.loads(subprocess.run([printer, data], check=True, capture_output=True,
                                     text=True).stdout)
    return beats, analysis, grid


def score(reference, grid):
    """mir_eval's beat metrics (its defaults: beats in the first 5 s are not judged, F at
    +-70 ms) of the grid's beats against the reference."""
    import mir_eval

    estimated = np.array([beat[0] for beat in grid["beats"]])
    return mir_eval.beat.evaluate(np.asarray(reference), estimated)
