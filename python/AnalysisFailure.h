// Why one analysis failed, in the words the command-line host prints, and which kind of
// Python exception stands for it.
#pragma once

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

enum class FailureKind {
    System,    // the file cannot be read: an OSError with errorNumber
    Decode,    // the file holds no audio that can be decoded
    Save,      // a data file or label track cannot be written
    Analysis,  // anything else the analyser or its host reports
};

class AnalysisFailure : public std::runtime_error {
  public:
    AnalysisFailure(FailureKind kind, const std::string& message, int errorNumber = 0)
        : std::runtime_error(message), m_kind(kind), m_errorNumber(errorNumber) {}

    FailureKind Kind() const { return m_kind; }
    int ErrorNumber() const { return m_errorNumber; }

  private:
    FailureKind m_kind;
    int m_errorNumber;
};

// Runs `work`; any failure it throws comes back as an AnalysisFailure, so that none crosses
// into Python unnamed.
inline std::optional<AnalysisFailure> Attempt(const std::function<void()>& work) {
    try {
        work();
        return std::nullopt;
    } catch (const AnalysisFailure& failure) {
        return failure;
    } catch (const std::bad_alloc&) {
        return AnalysisFailure(FailureKind::Analysis, "out of memory");
    } catch (const std::exception& error) {
        return AnalysisFailure(FailureKind::Analysis, error.what());
    }
}
