#!/usr/bin/env bash
# Makes the pictures in this folder again: a generated song and generated pictures, the
# slideshow musicshow makes of them with three of its frames, and the song's page as headless
# Chromium and Firefox draw it, light and dark.
#
#   docs/screenshots/make.sh [BUILD_DIR]     (default: build; run from the repository's top)
#
# Needs ffmpeg, jq, /usr/bin/python3 with numpy, /usr/bin/chromium and, for the Firefox
# pictures, firefox-esr (skipped with a note when missing). Work files go to a temporary folder.
set -euo pipefail

top=$(pwd)
build=$(cd "${1:-build}" && pwd)
out=$top/docs/screenshots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The song: the one bench/slideshow uses (drums at 120 BPM, 30 s, a quiet intro and a quiet
# break), from its own function.
/usr/bin/python3 - "$top/bench" <<'EOF'
import importlib.machinery, importlib.util, sys
sys.path.insert(0, sys.argv[1])
loader = importlib.machinery.SourceFileLoader("slideshow_bench", sys.argv[1] + "/slideshow")
bench = importlib.util.module_from_spec(importlib.util.spec_from_loader("slideshow_bench", loader))
loader.exec_module(bench)
bench.write_wav("song.wav", bench.song_like(30, 3), bench.RATE)
EOF

# Ten photo-like 1920x1080 pictures from FFmpeg's generators (gradients with their colours
# given: its default colours are random whatever the seed).
mkdir pictures
picture() { ffmpeg -nostdin -v error -y -f lavfi -i "$2" -frames:v 1 -q:v 3 "pictures/$1.jpg"; }
picture 01-testsrc2 "testsrc2=s=1920x1080"
picture 02-mandelbrot "mandelbrot=s=1920x1080"
picture 03-gradients "gradients=s=1920x1080:n=4:c0=0x22008c:c1=0xd04cc0:c2=0xe09a3c:c3=0x22008c:seed=7"
picture 04-cellauto "cellauto=s=480x270:rule=30:pattern=1,scale=1920:1080:flags=neighbor,format=rgb24,lutrgb=r=val*0.3:g=val*0.6+40:b=val"
picture 05-mandelbrot "mandelbrot=s=1920x1080:start_x=-0.7436447860:start_y=0.1318252536:start_scale=0.01:inner=period"
picture 06-gradients "gradients=s=1920x1080:n=6:c0=0xf0a040:c1=0x60e0e0:c2=0x4080ff:c3=0xf0b080:c4=0x4080ff:c5=0x8010ff:seed=3:type=radial"
picture 07-smptehdbars "smptehdbars=s=1920x1080"
picture 08-gradients "gradients=s=1920x1080:n=3:c0=0x3a7bd5:c1=0x804000:c2=0x50a0ff:seed=11:type=circular"
picture 09-cellauto "cellauto=s=480x270:rule=90:pattern=1,scale=1920:1080:flags=neighbor,format=rgb24,lutrgb=r=val:g=val*0.5+30:b=val*0.2"
picture 10-mandelbrot "mandelbrot=s=1920x1080:start_x=-1.25066:start_y=0.02012:start_scale=0.02:outer=normalized_iteration_count"

# The slideshow (defaults: 1280x720, 25 fps, flashes on) and its plan.
"$build/slideshow/musicshow" song.wav pictures/ -o show.mp4 --print-cuts -q > cuts.json

# The plan, one shot or flash a line.
/usr/bin/python3 - cuts.json > "$out/musicshow-cuts.json" <<'EOF'
import json, sys
plan = json.load(open(sys.argv[1]))
lines = []
for key, value in plan.items():
    if isinstance(value, list):
        items = ",\n".join("    " + json.dumps(v) for v in value)
        lines.append(f"  {json.dumps(key)}: [\n{items}\n  ]")
    else:
        lines.append(f"  {json.dumps(key)}: {json.dumps(value)}")
print("{\n" + ",\n".join(lines) + "\n}")
EOF

# Three frames, chosen from the plan: inside a shot, in a flash, the first frame of a shot.
# Each is checked against the plan, so that a changed plan stops the script instead of
# giving pictures that no longer show what their names say.
shot=100 flash=190 cut=203
in_flash() { jq -e --argjson n "$1" 'any(.flashes[]; .frame <= $n and $n < .frame + .frames)' cuts.json >/dev/null; }
in_shot() { jq -e --argjson n "$1" 'any(.shots[]; .frame < $n and $n < .frame + .frames)' cuts.json >/dev/null; }
first_of_shot() { jq -e --argjson n "$1" 'any(.shots[]; .frame == $n)' cuts.json >/dev/null; }
fail() { echo "make.sh: frame $1 is no longer $2" >&2; exit 1; }
if ! in_shot "$shot" || in_flash "$shot"; then fail "$shot" "inside a shot away from flashes"; fi
if ! in_flash "$flash"; then fail "$flash" "in a flash"; fi
if ! first_of_shot "$cut" || in_flash "$cut"; then fail "$cut" "the first frame of a shot"; fi
still() {
    ffmpeg -nostdin -v error -y -i show.mp4 -vf "select=eq(n\,$1),scale=960:-2" -frames:v 1 -q:v 5 "$out/$2"
}
still "$shot" musicshow-shot.jpg
still "$flash" musicshow-flash.jpg
still "$cut" musicshow-cut.jpg

# The song's page, drawn at 1280x800 and kept at 960 px wide with a palette of 256 colours.
"$build/host/musicanalyse" -q --view page.html song.wav
small() {
    ffmpeg -v error -y -i "$1" -filter_complex \
        "scale=960:-1:flags=lanczos,split[a][b];[a]palettegen=max_colors=256:stats_mode=full[p];[b][p]paletteuse=dither=none" \
        -update 1 "$out/$2"
}
for mode in light dark; do
    flag=()
    [ "$mode" = dark ] && flag=(--force-dark-mode)
    /usr/bin/chromium --headless --no-sandbox --disable-gpu --user-data-dir="$work/chromium-$mode" \
        "${flag[@]}" --virtual-time-budget=5000 --window-size=1280,800 \
        --screenshot="$work/chromium-$mode.png" "file://$work/page.html" >/dev/null 2>&1
    small "chromium-$mode.png" "page-chromium-$mode.png"
done
if command -v firefox-esr >/dev/null; then
    for mode in light dark; do
        mkdir "firefox-$mode"
        # Headless Firefox follows this for prefers-color-scheme (the content override does not).
        dark=$([ "$mode" = dark ] && echo 1 || echo 0)
        printf 'user_pref("ui.systemUsesDarkTheme", %s);\n' "$dark" > "firefox-$mode/user.js"
        HOME=$work/firefox-$mode firefox-esr --headless --profile "$work/firefox-$mode" \
            --screenshot "$work/firefox-$mode.png" --window-size=1280,800 "file://$work/page.html" \
            >/dev/null 2>&1
        small "firefox-$mode.png" "page-firefox-$mode.png"
    done
else
    echo "make.sh: no firefox-esr, the Firefox pictures are left as they are" >&2
fi
ls -l "$out"
