// The index page's own script: a table of the songs, sortable by any column.
"use strict";
(function () {
  const songs = JSON.parse(document.getElementById("index-data").textContent);
  const body = document.querySelector("#songs tbody");
  const headings = [...document.querySelectorAll("#songs th")];
  document.getElementById("count").textContent =
    songs.length + (songs.length === 1 ? " song" : " songs");

  function clock(seconds) {
    const tenths = Math.max(0, Math.round(seconds * 10));
    const whole = Math.floor(tenths / 10);
    const m = Math.floor(whole / 60);
    return m + ":" + String(whole % 60).padStart(2, "0") + "." + (tenths % 10);
  }
  function cell(row, text) {
    const td = document.createElement("td");
    td.textContent = text;
    row.append(td);
  }
  function render() {
    body.replaceChildren();
    for (const song of songs) {
      const row = document.createElement("tr");
      const name = document.createElement("td");
      const link = document.createElement("a");
      link.href = song.page;
      link.textContent = song.name;
      name.append(link);
      row.append(name);
      cell(row, clock(song.duration));
      cell(row, song.tempo.toFixed(1));
      cell(row, String(song.cuts));
      cell(row, String(song.flashes));
      cell(row, String(song.loudness));
      body.append(row);
    }
  }
  function sortBy(heading) {
    const key = heading.dataset.key;
    const ascending = heading.getAttribute("aria-sort") !== "ascending";
    songs.sort((a, b) => {
      const order = key === "name" ? a.name.localeCompare(b.name) : a[key] - b[key];
      return ascending ? order : -order;
    });
    for (const h of headings) h.removeAttribute("aria-sort");
    heading.setAttribute("aria-sort", ascending ? "ascending" : "descending");
    render();
  }
  for (const heading of headings) {
    heading.querySelector("button").addEventListener("click", () => sortBy(heading));
  }
  render();
})();
