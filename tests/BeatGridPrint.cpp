// beatgrid_print DATAFILE [SONG_SECONDS]: the beat grid of a data file as one JSON object
// {"period": s, "phase": s, "beats": [[time, confidence], ...]}, for the beat grid's scoring
// (bench/beat-grid, BeatGridScoreTest.py). The song's length is the closing cut hint's time
// unless given.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "datastore/MusicAnalysisDS.h"
#include "markers/BeatGrid.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: beatgrid_print DATAFILE [SONG_SECONDS]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    MusicAnalysisData data;
    std::string error;
    if (!in || !MusicAnalysisDS::LoadText(text.str(), argv[1], data, error)) {
        std::cerr << "beatgrid_print: "
                  << (error.empty() ? "cannot read " + std::string(argv[1]) : error) << "\n";
        return 1;
    }
    double songSeconds = data.cutHints.time.empty() ? 0.0 : data.cutHints.time.back();
    if (argc == 3) songSeconds = std::strtod(argv[2], nullptr);

    const BeatGrid grid =
        FitBeatGrid(data.cutHints.time, data.cutHints.value, data.tempo, songSeconds);
    nlohmann::json beats = nlohmann::json::array();
    for (const GridBeat& beat : grid.beats) beats.push_back({beat.time, beat.confidence});
    std::cout << nlohmann::json{{"period", grid.periodSeconds},
                                {"phase", grid.phaseSeconds},
                                {"beats", beats}}
              << "\n";
    return 0;
}
