// The page's own script: draws the song's data block with wavesurfer.js and plays the page's
// <audio> element. Every outside text reaches the page through textContent, never as markup.
"use strict";
(function () {
  const byId = (id) => document.getElementById(id);
  const data = JSON.parse(byId("song-data").textContent);
  const kMarkerWidth = 3; // px
  const kPixelsPerPeak = 8; // at the deepest zoom

  // What the page shows, for its tests and benchmarks.
  const view = {
    ready: false,
    drawnAt: null, // ms since navigation, once the waveform is first drawn
    hints: [], // every hint, in time order: {kind, time, strength}
    // The times of the markers of a kind ("cut", "flash"), in order.
    markerTimes(kind) {
      return markers.filter((m) => m.kind.kind === kind).map((m) => m.time);
    },
    beatCount: 0,
    time() {
      return audio.currentTime;
    },
  };
  window.tavloView = view;

  function clock(seconds) {
    const hundredths = Math.max(0, Math.round(seconds * 100));
    const whole = Math.floor(hundredths / 100);
    const rest = String(hundredths % 100).padStart(2, "0");
    const s = String(whole % 60).padStart(2, "0");
    const m = Math.floor(whole / 60) % 60;
    const h = Math.floor(whole / 3600);
    return (h > 0 ? h + ":" + String(m).padStart(2, "0") : String(m)) + ":" + s + "." + rest;
  }

  function cssColour(name) {
    return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  }
  function rgba(name, alpha) {
    return "rgba(" + cssColour(name) + ", " + alpha.toFixed(3) + ")";
  }
  // Opacity by strength, so that the weakest hint stays visible.
  const markerAlpha = (strength) => 0.25 + 0.75 * Math.min(1, Math.max(0, strength));

  // The summary.
  const duration = data.duration;
  byId("file-name").textContent = data.fileName;
  document.title = data.fileName + " \u2013 musicanalyse";
  byId("duration").textContent = clock(duration);
  byId("tempo").textContent = data.tempo.toFixed(1) + " BPM";
  const counted = (shown, inFile) => inFile + (shown === inFile ? "" : " (" + shown + " marked)");
  byId("cut-count").textContent = counted(data.cuts.times.length, data.counts.cutHints);
  byId("flash-count").textContent = counted(data.flashes.times.length, data.counts.flashHints);
  byId("beat-count").textContent = String(data.beats.times.length);
  byId("loudness-count").textContent = String(data.counts.loudnessPoints);
  byId("audio-note").textContent = data.audio.note;

  const audio = byId("audio");
  if (data.audio.kind === "link") {
    audio.src = data.audio.src;
  } else if (data.audio.kind === "embedded") {
    audio.src = "data:" + data.audio.mime + ";base64," + byId("audio-data").textContent.trim();
  }
  const playable = data.audio.kind !== "none";

  // The upper half of the waveform from the peaks' maxima, the lower from their minima.
  const scale = data.peaks.scale;
  const upper = Float32Array.from(data.peaks.max, (v) => Math.max(0, v) / scale);
  const lower = Float32Array.from(data.peaks.min, (v) => Math.max(0, -v) / scale);

  const wavesurfer = WaveSurfer.create({
    container: byId("waveform"),
    height: 180,
    media: audio,
    peaks: [upper, lower],
    duration: duration,
    waveColor: cssColour("--wave"),
    progressColor: cssColour("--progress"),
    cursorColor: cssColour("--cursor"),
    cursorWidth: 2,
    normalize: false,
    dragToSeek: false,
    autoScroll: true,
    autoCenter: false,
  });

  // Markers: cut hints in the upper half, flash hints in the lower, so that both show where
  // they coincide. They are drawn in the waveform's own wrapper, placed in percent of the
  // song, so that they follow the zoom without being touched (thousands of them draw at once,
  // where the regions plugin lays out the page again for each marker it adds).
  const kinds = [
    { kind: "cut", series: data.cuts, colour: "--cut-rgb", top: "0" },
    { kind: "flash", series: data.flashes, colour: "--flash-rgb", top: "50%" },
  ];
  // A layer over the whole waveform, in its wrapper, that lets clicks through.
  function layer(element, zIndex) {
    Object.assign(element.style, {
      position: "absolute",
      left: "0",
      top: "0",
      width: "100%",
      height: "100%",
      pointerEvents: "none",
      zIndex: String(zIndex),
    });
    wavesurfer.getWrapper().appendChild(element);
    return element;
  }
  const markerLayer = document.createElement("div");
  markerLayer.setAttribute("part", "markers");
  const markers = [];
  function styleMarker(marker) {
    marker.element.style.borderLeft =
      kMarkerWidth + "px solid " + rgba(marker.kind.colour, markerAlpha(marker.strength));
  }
  for (const kind of kinds) {
    kind.series.times.forEach((time, i) => {
      const strength = kind.series.strengths[i];
      const element = document.createElement("div");
      element.setAttribute("part", "marker " + kind.kind + "-" + i);
      Object.assign(element.style, {
        position: "absolute",
        left: (100 * Math.min(1, time / Math.max(duration, 1e-3))) + "%",
        top: kind.top,
        height: "50%",
        width: "0",
        marginLeft: -Math.floor(kMarkerWidth / 2) + "px",
        cursor: "pointer",
        pointerEvents: "all",
      });
      element.addEventListener("click", (event) => {
        event.stopPropagation();
        seek(time);
      });
      const marker = { element, kind, time, strength };
      styleMarker(marker);
      markers.push(marker);
      markerLayer.append(element);
      view.hints.push({ kind: kind.kind, time, strength });
    });
  }
  layer(markerLayer, 5);

  // Lines and curves that follow the zoom (the loudness in the lowest two fifths): drawn in the waveform's own wrapper, in song
  // seconds across and 0..1 down.
  const svgNS = "http://www.w3.org/2000/svg";
  function overlay(zIndex) {
    const svg = document.createElementNS(svgNS, "svg");
    svg.setAttribute("viewBox", "0 0 " + Math.max(duration, 1e-3) + " 1");
    svg.setAttribute("preserveAspectRatio", "none");
    svg.setAttribute("aria-hidden", "true");
    return layer(svg, zIndex);
  }

  const loudness = overlay(1);
  const loudnessPoints = data.loudness.times.map(
    (t, i) => t + "," + (1 - 0.4 * data.loudness.values[i]).toFixed(4)
  );
  if (loudnessPoints.length > 0) {
    const area = document.createElementNS(svgNS, "polygon");
    const first = data.loudness.times[0];
    const last = data.loudness.times[data.loudness.times.length - 1];
    area.setAttribute("points", first + ",1 " + loudnessPoints.join(" ") + " " + last + ",1");
    const line = document.createElementNS(svgNS, "polyline");
    line.setAttribute("points", loudnessPoints.join(" "));
    line.setAttribute("fill", "none");
    line.setAttribute("stroke-width", "2");
    line.setAttribute("vector-effect", "non-scaling-stroke");
    loudness.append(area, line);
  }

  const beats = overlay(2);
  data.beats.times.forEach((t, i) => {
    const line = document.createElementNS(svgNS, "line");
    line.setAttribute("x1", t);
    line.setAttribute("x2", t);
    line.setAttribute("y1", "0");
    line.setAttribute("y2", "1");
    line.setAttribute("stroke-width", "1");
    line.setAttribute("vector-effect", "non-scaling-stroke");
    line.dataset.confidence = data.beats.strengths[i];
    beats.append(line);
  });
  view.beatCount = data.beats.times.length;
  const beatToggle = byId("beat-toggle");
  beatToggle.disabled = data.beats.times.length === 0;
  beatToggle.addEventListener("change", () => {
    beats.style.display = beatToggle.checked ? "" : "none";
  });

  // Colours follow the light or dark scheme, also when it changes while the page is open.
  function paint() {
    wavesurfer.setOptions({
      waveColor: cssColour("--wave"),
      progressColor: cssColour("--progress"),
      cursorColor: cssColour("--cursor"),
    });
    for (const m of markers) styleMarker(m);
    for (const child of loudness.children) {
      child.setAttribute(child.tagName === "polygon" ? "fill" : "stroke", rgba("--loudness-rgb", child.tagName === "polygon" ? 0.18 : 0.8));
    }
    for (const line of beats.children) {
      line.setAttribute("stroke", rgba("--beat-rgb", 0.12 + 0.3 * Number(line.dataset.confidence)));
    }
  }
  paint();
  matchMedia("(prefers-color-scheme: dark)").addEventListener("change", paint);

  // Playback, time and seeking.
  const playButton = byId("play");
  const timeText = byId("time");
  const slider = byId("waveform");
  slider.setAttribute("aria-valuemax", duration.toFixed(2));
  playButton.disabled = !playable;
  function showTime(seconds) {
    const text = clock(seconds) + " / " + clock(duration);
    timeText.textContent = text;
    slider.setAttribute("aria-valuenow", seconds.toFixed(2));
    slider.setAttribute("aria-valuetext", clock(seconds));
  }
  showTime(0);
  wavesurfer.on("timeupdate", showTime);
  wavesurfer.on("play", () => {
    playButton.textContent = "Pause";
    playButton.setAttribute("aria-label", "Pause");
  });
  wavesurfer.on("pause", () => {
    playButton.textContent = "Play";
    playButton.setAttribute("aria-label", "Play");
  });
  function seek(seconds) {
    const time = Math.min(duration, Math.max(0, seconds));
    wavesurfer.setTime(time);
    showTime(time);
  }
  function togglePlay() {
    if (!playable) return;
    wavesurfer.playPause().catch(() => {});
  }
  playButton.addEventListener("click", togglePlay);

  // Hints: the nearest one after or before the cursor (a small margin, so that a hint
  // just sought to is not found again).
  const kEpsilon = 0.001; // s
  function nextHint(direction) {
    const now = audio.currentTime;
    const hints = view.hints;
    if (direction > 0) {
      const next = hints.find((h) => h.time > now + kEpsilon);
      if (next) seek(next.time);
    } else {
      for (let i = hints.length - 1; i >= 0; --i) {
        if (hints[i].time < now - kEpsilon) return seek(hints[i].time);
      }
      seek(0);
    }
  }
  byId("previous-hint").addEventListener("click", () => nextHint(-1));
  byId("next-hint").addEventListener("click", () => nextHint(1));

  const list = byId("hint-list");
  view.hints.forEach((hint, i) => {
    const option = document.createElement("option");
    option.value = String(i);
    option.textContent =
      clock(hint.time) + "  " + hint.kind + ", strength " + hint.strength.toFixed(2);
    list.append(option);
  });
  list.addEventListener("change", () => {
    if (list.selectedIndex >= 0) seek(view.hints[list.selectedIndex].time);
  });
  list.addEventListener("click", (event) => {
    if (event.target instanceof HTMLOptionElement) seek(view.hints[Number(event.target.value)].time);
  });

  // Zoom: twice as wide per step, from the whole song across the page.
  let zoomLevel = 0;
  function zoom(step) {
    const fit = wavesurfer.getWidth() / Math.max(duration, 1e-3);
    const finest = (kPixelsPerPeak * data.peaks.max.length) / Math.max(duration, 1e-3);
    const most = Math.max(0, Math.floor(Math.log2(finest / fit)));
    zoomLevel = Math.min(most, Math.max(0, zoomLevel + step));
    wavesurfer.zoom(zoomLevel === 0 ? 0 : fit * 2 ** zoomLevel);
    byId("zoom-out").disabled = zoomLevel === 0;
    byId("zoom-in").disabled = zoomLevel === most;
  }
  byId("zoom-in").addEventListener("click", () => zoom(1));
  byId("zoom-out").addEventListener("click", () => zoom(-1));
  byId("zoom-out").disabled = true;

  // Keys: space plays; the arrows go from hint to hint; + and - zoom. A focused control keeps
  // the keys it answers itself (space on a button, arrows in the list).
  document.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const target = event.target;
    const own = target instanceof HTMLButtonElement || target instanceof HTMLInputElement;
    const inList = target === list;
    switch (event.key) {
      case " ":
        if (own || inList) return;
        togglePlay();
        break;
      case "ArrowRight":
        if (inList) return;
        nextHint(1);
        break;
      case "ArrowLeft":
        if (inList) return;
        nextHint(-1);
        break;
      case "+":
      case "=":
        zoom(1);
        break;
      case "-":
      case "_":
        zoom(-1);
        break;
      case "Home":
        if (inList) return;
        seek(0);
        break;
      case "End":
        if (inList) return;
        seek(duration);
        break;
      default:
        return;
    }
    event.preventDefault();
  });

  wavesurfer.once("ready", () => {
    view.ready = true;
  });
  wavesurfer.once("redrawcomplete", () => {
    view.drawnAt = performance.now();
  });
})();
