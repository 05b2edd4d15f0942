#!/usr/bin/python3
"""Synthesises the game's sound effects into resources/sound/*.mp3.

usage: make_sounds.py [RESOURCE_DIR]
Every effect is made from sines with simple envelopes, then loudness-matched: the RMS
of its loud part is brought to one target level and the peak kept below -1 dBFS, so no
effect jumps out of the mix. WAV files go through `lame` (Debian package "lame").
"""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100
TARGET_RMS_DB = -16.0
PEAK_DB = -1.0


def t_axis(seconds):
    return np.arange(int(seconds * RATE)) / RATE


def env(t, attack, decay):
    """Fast attack, exponential decay (decay = time constant in seconds)."""
    a = np.clip(t / max(attack, 1e-4), 0, 1)
    return a * np.exp(-np.maximum(t - attack, 0) / decay)


def tone(freq, seconds, attack=0.003, decay=0.1, harmonics=((1, 1.0),), sweep=None):
    """A note; sweep = (time constant, end frequency) glides the pitch towards the end one."""
    t = t_axis(seconds)
    f = np.full_like(t, float(freq))
    if sweep is not None:
        tau, target = sweep
        f = freq + (target - freq) * (1 - np.exp(-t / tau))
    phase = 2 * np.pi * np.cumsum(f) / RATE
    out = np.zeros_like(t)
    for mult, amp in harmonics:
        out += amp * np.sin(phase * mult)
    return out * env(t, attack, decay)


def place(total, parts):
    """Mixes (start seconds, signal) pairs into one buffer of `total` seconds."""
    out = np.zeros(int(total * RATE))
    for start, sig in parts:
        i = int(start * RATE)
        n = min(len(sig), len(out) - i)
        out[i:i + n] += sig[:n]
    return out


def fade_tail(sig, seconds=0.01):
    n = min(len(sig), int(seconds * RATE))
    sig[-n:] *= np.linspace(1, 0, n)
    return sig


BELL = ((1, 1.0), (2, 0.35), (3, 0.12), (4.2, 0.05))
SOFT = ((1, 1.0), (2, 0.15))


def button():
    click = tone(1200, 0.012, 0.0005, 0.004) * 0.4
    body = tone(740, 0.09, 0.002, 0.03, SOFT, sweep=(0.02, 560))
    return place(0.1, [(0, click), (0, body)])


def bounce():
    # short and round: it plays at every block hit
    body = tone(480, 0.08, 0.001, 0.022, ((1, 1.0), (2.01, 0.25), (3.2, 0.08)), sweep=(0.015, 360))
    return place(0.08, [(0, body)])


def shoot2():
    t = t_axis(0.09)
    f = 380 + 900 * (t / 0.09) ** 0.7
    phase = 2 * np.pi * np.cumsum(f) / RATE
    sig = (np.sin(phase) + 0.2 * np.sin(2 * phase)) * env(t, 0.002, 0.035)
    return sig


def star():
    a = tone(1318.5, 0.22, 0.002, 0.07, BELL)        # E6
    b = tone(1975.5, 0.26, 0.002, 0.09, BELL)        # B6
    return place(0.3, [(0, a * 0.8), (0.055, b * 0.7)])


def coin2():
    a = tone(987.8, 0.09, 0.002, 0.05, ((1, 1), (3, 0.2), (5, 0.06)))     # B5
    b = tone(1318.5, 0.35, 0.002, 0.14, ((1, 1), (3, 0.2), (5, 0.06)))    # E6
    return place(0.4, [(0, a), (0.075, b)])


def win():
    notes = [523.25, 659.25, 783.99, 1046.5]          # C5 E5 G5 C6
    parts = [(i * 0.11, tone(f, 0.5, 0.004, 0.18, BELL) * (0.8 if i < 3 else 1.0)) for i, f in enumerate(notes)]
    chord = [(0.44, tone(f, 0.6, 0.01, 0.3, BELL) * 0.35) for f in (659.25, 783.99, 1046.5)]
    return place(1.0, parts + chord)


def levelup():
    notes = [587.33, 739.99, 880.0, 1174.66]          # D5 F#5 A5 D6
    parts = [(i * 0.065, tone(f, 0.3, 0.003, 0.09, BELL)) for i, f in enumerate(notes)]
    sweep = tone(300, 0.25, 0.01, 0.08, SOFT, sweep=(0.12, 1200)) * 0.25
    return place(0.55, parts + [(0, sweep)])


EFFECTS = {"button": button, "bounce": bounce, "shoot2": shoot2, "star": star,
           "coin2": coin2, "win": win, "levelup": levelup}


def loudness_match(sig):
    sig = sig - sig.mean()
    # measure only where the effect is actually sounding (above -40 dB of its peak)
    loud = np.abs(sig) > np.abs(sig).max() * 0.01
    rms = np.sqrt(np.mean(sig[loud] ** 2))
    sig = sig * (10 ** (TARGET_RMS_DB / 20) / rms)
    peak = np.abs(sig).max()
    limit = 10 ** (PEAK_DB / 20)
    if peak > limit:
        sig *= limit / peak
    return fade_tail(sig)


def write_wav(path, sig):
    data = (np.clip(sig, -1, 1) * 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    sound_dir = os.path.join(out, "sound")
    os.makedirs(sound_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, fn in EFFECTS.items():
            wav = os.path.join(tmp, name + ".wav")
            write_wav(wav, loudness_match(fn()))
            mp3 = os.path.join(sound_dir, name + ".mp3")
            # fixed bit rate, no ID3 tag and no lame version tag: identical bytes on every run
            subprocess.run(["lame", "--quiet", "-m", "m", "-b", "96", "--noreplaygain", "-t",
                            wav, mp3], check=True)
            print(f"sound/{name}.mp3: {os.path.getsize(mp3)} bytes")


if __name__ == "__main__":
    main()
