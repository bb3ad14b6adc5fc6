/*
 * Binds a Python class that takes one song block by block and hands its frames to a PushAnalysis.
 * Arguments are converted with the interpreter's lock (GIL) held, the analysis runs without it,
 * and failures come back as values to be raised once the lock is held again. m_mutex lets one
 * thread at a time reach the analysis, while the plain fields rely on the GIL. The first Finish()
 * consumes the analysis and stores its outcome; m_done then releases the callers waiting for it.
 */
#include "StreamAnalyser.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "Interruptible.h"
#include "PacketFrames.h"
#include "PushAnalysis.h"
#include "PythonErrors.h"
#include "ResultType.h"
#include "SampleArrays.h"
#include "SharedAnalyserModule.h"

namespace {

AnalysisFailure Ended() {
    return AnalysisFailure(FailureKind::Analysis,
                           "this analysis has finished; make a new Analyser for the next song");
}

class StreamAnalyser {
  public:
    StreamAnalyser(const py::object& rate, const py::object& channels,
                   const py::object& packetFrames, py::object floatInput,
                   const py::object& loudnessArgument)
        : m_rate(TakeRate(rate)),
          m_channels(TakeChannels(channels)),
          m_packetFrames(TakePacketFrames(packetFrames)),
          m_floatInput(std::move(floatInput)) {
        const auto loudness = TakeLoudness(loudnessArgument);
        // The parameter was moved from in the initialiser list, so the check has to read the
        // member.
        TakeFloatInput(m_floatInput);
        std::optional<AnalysisFailure> failure;
        {
            py::gil_scoped_release unlocked;
            // Attempt returns the failure instead of letting it escape, because building the
            // Python exception needs the GIL, which is back only after this block.
            failure = Attempt([&] {
                m_analysis = std::make_unique<PushAnalysis>(SharedAnalyserModule(),
                                                            StreamFormat{m_rate, m_channels},
                                                            m_packetFrames, &m_cancel, loudness);
            });
        }
        if (failure) Raise(ExceptionFor(*failure, ""));
    }

    ~StreamAnalyser() {
        // Waiting for m_mutex with the GIL held would stall the other Python threads. The GIL is
        // taken back when the body ends, before the members are destroyed, so the two py::object
        // members drop their references with it held.
        py::gil_scoped_release unlocked;
        std::lock_guard lock(m_mutex);
        m_analysis.reset();
    }

    void Push(py::handle block) {
        if (m_finished) Raise(ExceptionFor(Ended(), ""));
        // Reads the Python object while the GIL is still held; from here on only `samples` is
        // used, and it has to outlive the push.
        const PcmSamples samples = TakeSamples(block, m_floatInput, m_channels);
        auto push = [&] {
            return Attempt([&] {
                std::lock_guard lock(m_mutex);
                // Another thread's Finish() may have run after the m_finished check above, once
                // this call gave up the GIL, and left no analysis to push to.
                if (!m_analysis) throw Ended();
                m_analysis->Push(samples.Interleaved());
            });
        };
        std::optional<AnalysisFailure> failure;
        // A block of a second or less waits at most for the analysis of the second queued
        // before it; a longer one is worth a watch for Ctrl-C.
        if (samples.Frames() > static_cast<size_t>(m_rate)) {
            // At 44100 Hz a block of 44101 frames comes here and one of 44100 takes the branch
            // below. m_cancel is the flag the analysis was given at construction.
            RunInterruptibly(m_cancel, [&] { failure = push(); });
        } else {
            py::gil_scoped_release unlocked;
            failure = push();
        }
        if (failure) Raise(ExceptionFor(*failure, ""));
        // Counted only after a push that succeeded, and with the GIL held again, which is what
        // guards m_frames.
        m_frames += samples.Frames();
    }

    // The first call finishes the analysis; a call meanwhile (another thread) or after it
    // waits for that one and gets the same result, or the same error.
    py::object Finish() {
        if (m_finished) {
            WaitUntilDone();
            if (m_failure) Raise(ExceptionFor(*m_failure, ""));
            if (!m_result) Raise(ExceptionFor(Ended(), ""));  // the first call raised on its own
            return m_result;
        }
        // Set before the GIL is released: from then on a second finish() takes the waiting branch
        // and a new push() is refused.
        m_finished = true;
        AnalysisOutcome outcome;
        std::optional<AnalysisFailure> failure;
        {
            // What is left is the second or so queued and the end-of-stream analysis.
            py::gil_scoped_release unlocked;
            failure = Attempt([&] {
                std::lock_guard lock(m_mutex);
                if (!m_analysis) throw Ended();
                outcome = m_analysis->Finish();
                m_analysis.reset();
            });
        }
        // Whatever happens from here on, the callers waiting are let go.
        struct Done {
            // Declared after the block above, so MarkDone() runs with the GIL held, both on return
            // and when something below throws.
            StreamAnalyser& self;
            ~Done() { self.MarkDone(); }
        } done{*this};
        // Stored before raising, so that the callers waiting find the same failure.
        m_failure = std::move(failure);
        if (m_failure) Raise(ExceptionFor(*m_failure, ""));
        // MakeResult takes `outcome` by move, so what IssueWarnings needs is copied out first.
        AnalysisOutcome warned;
        warned.warnings = outcome.warnings;
        warned.shortSong = outcome.shortSong;
        // Stored before the warnings are issued: should that raise, later calls still return the
        // result.
        m_result = MakeResult(std::move(outcome));
        IssueWarnings(warned, "");
        return m_result;
    }

    int Rate() const { return m_rate; }
    int Channels() const { return m_channels; }
    size_t Frames() const { return m_frames; }
    bool Finished() const { return m_finished; }

  private:
    // Both with the interpreter's lock held; the wait itself without it.
    void WaitUntilDone() {
        // The first finish() needs the GIL to reach MarkDone(), so waiting with it held would
        // deadlock. The order of these two locals matters too: m_doneMutex is released before the
        // GIL is taken back, whereas MarkDone() locks m_doneMutex while holding the GIL.
        py::gil_scoped_release unlocked;
        std::unique_lock lock(m_doneMutex);
        // m_done is never cleared, so a call after the end returns at once; the predicate also
        // covers spurious wake-ups.
        m_doneChanged.wait(lock, [&] { return m_done; });
    }
    void MarkDone() {
        {
            std::lock_guard lock(m_doneMutex);
            m_done = true;
        }
        m_doneChanged.notify_all();
    }

    const int m_rate;
    const int m_channels;
    const int m_packetFrames;
    const py::object m_floatInput;
    // Declared before m_analysis, which holds its address, and so destroyed after it.
    std::atomic<bool> m_cancel{false};
    std::mutex m_mutex;  // one push or finish at a time reaches the analysis
    std::unique_ptr<PushAnalysis> m_analysis;
    size_t m_frames = 0;
    // Read and written with the GIL held, as are m_frames, m_failure and m_result; m_mutex does
    // not cover them.
    bool m_finished = false;  // finish() was called
    // Set by the first finish() before it lets the others go (m_done).
    std::optional<AnalysisFailure> m_failure;
    py::object m_result;
    std::mutex m_doneMutex;
    std::condition_variable m_doneChanged;
    bool m_done = false;
};

}  // namespace

void AddStreamAnalyserType(py::module_& module) {
    // The constructor takes each argument as a py::object, so the Take functions, not pybind11's
    // conversions, decide what is accepted. float_input and loudness can be given by keyword only.
    py::class_<StreamAnalyser>(
        module, "Analyser",
        "Analyser(rate, channels, packet_frames=4096, *, float_input=None)\n\n"
        "One song analysed as its audio arrives: push() blocks of frames in order, of any "
        "size, then finish() for the Result, the same as analyse() gives for all the samples "
        "at once.\n\n"
        "rate is the sample rate in Hz (1001 to 99999), channels 1 or 2, packet_frames the "
        "frames per media sample handed to the filter (256 to 1048576; only the packet "
        "statistics depend on it). float_input=\"scale\" lets push() take float blocks, converted "
        "as "
        "analyse() converts them. One Analyser analyses one song: push() after finish() "
        "raises Error.")
        .def(py::init<const py::object&, const py::object&, const py::object&, py::object,
                      const py::object&>(),
             py::arg("rate"), py::arg("channels"), py::arg("packet_frames") = kDefaultPacketFrames,
             py::kw_only(), py::arg("float_input") = py::none(), py::arg("loudness") = py::none(),
             "Analyser(rate, channels, packet_frames=4096, *, float_input=None, loudness=None)\n\n"
             "Sets up the analyser for one song; raises ValueError or TypeError for a rate, "
             "channel count, packet size or loudness scale it does not take (loudness as for "
             "analyse()).")
        .def("push", &StreamAnalyser::Push, py::arg("block"),
             "push(block)\n\n"
             "Hands the analyser the next frames: an int16 array of shape (n,) or (n, 1) for "
             "mono, (n, 2) for stereo (floats with float_input=\"scale\"). Any n, 0 included. "
             "Waits while the analyser is behind; the GIL is released meanwhile.")
        .def("finish", &StreamAnalyser::Finish,
             "finish()\n\n"
             "Ends the song and returns its Result (the same Result on later calls). A song "
             "shorter than a second is analysed with a ShortSongWarning; a stream without a "
             "single frame raises Error.")
        .def_property_readonly("rate", &StreamAnalyser::Rate, "The sample rate in Hz.")
        .def_property_readonly("channels", &StreamAnalyser::Channels, "1 or 2.")
        .def_property_readonly("frames", &StreamAnalyser::Frames, "The frames pushed so far.")
        .def_property_readonly("finished", &StreamAnalyser::Finished,
                               "Whether finish() has been called.");
}
