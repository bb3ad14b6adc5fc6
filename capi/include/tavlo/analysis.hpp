// The music analyser for C++ programs: tavlo/analysis.h in a class that owns its handle and
// throws tavlo::AnalysisError (the status and the message) for every failure. Header only,
// so that no C++ type crosses the library's boundary.
//
//   tavlo::Analysis analysis(44100, 2);               // or (44100, 2, "song.mmdf.json")
//   analysis.Push(samples.data(), frames);            // any number of times, any sizes
//   analysis.Finish();
//   float tempo = analysis.Descriptors().tempo;       // and analysis.Json(), the data file
//
// One thread at a time per object; objects on different threads run at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "tavlo/analysis.h"

namespace tavlo {

class AnalysisError : public std::runtime_error {
  public:
    AnalysisError(tavlo_status status, const std::string& message)
        : std::runtime_error(message), m_status(status) {}
    tavlo_status status() const { return m_status; }

  private:
    tavlo_status m_status;
};

class Analysis {
  public:
    // dataFile empty: no file is written. packetFrames 0: 4096.
    Analysis(int rate, int channels, const std::string& dataFile = "", int packetFrames = 0) {
        const tavlo_status status = tavlo_analysis_open(
            &m_handle, rate, channels, dataFile.empty() ? nullptr : dataFile.c_str(), packetFrames);
        if (status != TAVLO_OK) {
            const AnalysisError error(
                status, m_handle ? tavlo_analysis_message(m_handle) : "out of memory");
            tavlo_analysis_close(m_handle);
            throw error;
        }
    }
    ~Analysis() { tavlo_analysis_close(m_handle); }
    Analysis(Analysis&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    Analysis& operator=(Analysis&& other) noexcept {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    // `frames` interleaved frames.
    void Push(const int16_t* samples, std::size_t frames) {
        Check(tavlo_analysis_push(m_handle, samples, frames));
    }
    void Finish() { Check(tavlo_analysis_finish(m_handle)); }

    // After Finish(): the descriptors (their arrays live as long as this object) and the data
    // file's text.
    tavlo_descriptors Descriptors() const {
        tavlo_descriptors descriptors{};
        Check(tavlo_analysis_descriptors(m_handle, &descriptors));
        return descriptors;
    }
    std::string_view Json() const {
        const char* text = nullptr;
        std::size_t length = 0;
        Check(tavlo_analysis_json(m_handle, &text, &length));
        return {text, length};
    }

  private:
    void Check(tavlo_status status) const {
        if (status != TAVLO_OK) throw AnalysisError(status, tavlo_analysis_message(m_handle));
    }

    tavlo_analysis* m_handle = nullptr;
};

}  // namespace tavlo
