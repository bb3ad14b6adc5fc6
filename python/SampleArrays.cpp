/*
 * Checks the arguments Python passes and turns them into plain C++ values. TakeSamples checks
 * type, dtype and shape before it copies or converts anything, then yields interleaved 16-bit
 * samples that either view a NumPy array or own a converted copy. The number arguments share
 * TakeInteger, which raises TypeError for a non-integer but reports a value out of range as an
 * empty optional, so each caller can word its own ValueError.
 */
#include "SampleArrays.h"

#include <optional>
#include <string>

#include "DecodeError.h"
#include "FloatToPcm16.h"
#include "PacketFrames.h"
#include "PythonErrors.h"
#include "SampleRateRule.h"

namespace {

std::string TypeName(py::handle object) {
    return py::str(py::type::handle_of(object).attr("__name__"));
}

// Writes the shape as Python prints a tuple, with the trailing comma for one dimension: "(5,)",
// "(4, 2)", and "()" for an array without dimensions.
std::string ShapeText(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t i = 0; i < array.ndim(); ++i)
        text += (i ? ", " : "") + std::to_string(array.shape(i));
    return text + (array.ndim() == 1 ? ",)" : ")");
}

// Columns are channels, so an array laid out as (2, 1000) is refused as having 1000 channels. A
// (2, 2) array cannot be told apart and counts as two stereo frames.
int ChannelsOfShape(const py::array& array) {
    if (array.ndim() == 1) return 1;
    if (array.ndim() == 2 && (array.shape(1) == 1 || array.shape(1) == 2))
        return static_cast<int>(array.shape(1));
    std::string message =
        "samples must have the shape (n,), (n, 1) or (n, 2), one column per "
        "channel; these have the shape " +
        ShapeText(array);
    if (array.ndim() == 2)
        message += ": " + std::to_string(array.shape(1)) +
                   " channels (the analyser takes mono or stereo; mix them down first)";
    throw py::value_error(message);
}

// The array as a C-contiguous array of T, copied when it is not one. A failure of the copy
// (a MemoryError) stays Python's error, which array_t::ensure would clear.
template <class T>
py::array_t<T, py::array::c_style | py::array::forcecast> Contiguous(const py::array& array) {
    // The forcecast flag also allows a change of type, which is how float16 samples become
    // float32.
    return py::array_t<T, py::array::c_style | py::array::forcecast>(array);
}

template <class Float>
std::vector<int16_t> Scale(const py::array& samples, size_t frames, int channels) {
    // Kept in a local because the conversion reads from its buffer; the returned vector is
    // independent of it.
    const auto contiguous = Contiguous<Float>(samples);
    try {
        return FloatToPcm16(contiguous.data(), frames, channels);
    } catch (const DecodeError& error) {
        // Passed on as an Analysis failure, so the script sees the module's Error and not
        // DecodeError, which speaks of files. Raise does not return, so no return statement has to
        // follow.
        Raise(ExceptionFor(AnalysisFailure(FailureKind::Analysis, error.what()), ""));
    }
}

}  // namespace

PcmSamples TakeSamples(py::handle samples, const py::object& floatInput, int channels) {
    if (!py::isinstance<py::array>(samples))
        throw py::type_error("samples must be a NumPy array of int16, not " + TypeName(samples));
    py::array array = py::reinterpret_borrow<py::array>(samples);
    const py::dtype dtype = array.dtype();
    const std::string dtypeName = dtype.attr("name").cast<std::string>();
    const char kind = dtype.kind();
    // Kind and size together single out int16: uint16 has kind 'u', and int32 has four bytes.
    const bool isInt16 = kind == 'i' && dtype.itemsize() == 2;
    // Checked for int16 arrays too, so a misspelt float_input is reported even when it would have
    // no effect.
    const bool scale = TakeFloatInput(floatInput);
    if (kind == 'f' && !scale)
        throw py::type_error("samples are " + dtypeName +
                             "; the analyser takes int16. Pass float_input=\"scale\" to convert "
                             "full-scale floats (-1.0 to 1.0) as the decoder converts a float "
                             "file");
    if (kind == 'f' && dtype.itemsize() > 8)
        throw py::type_error("samples are " + dtypeName +
                             "; float_input=\"scale\" converts float16, float32 and float64");
    // Floats that get this far have been allowed by "scale"; this refuses the rest, such as other
    // integer widths, bool and complex.
    if (!isInt16 && kind != 'f')
        throw py::type_error("samples are " + dtypeName +
                             "; the analyser takes int16 (or floats with "
                             "float_input=\"scale\"): convert them, choosing the scale, first");

    PcmSamples pcm;
    pcm.m_channels = ChannelsOfShape(array);
    // Zero means the caller has no fixed count; a stream passes its own, and each array must then
    // match it.
    if (channels != 0 && pcm.m_channels != channels)
        throw py::value_error("samples have " + std::to_string(pcm.m_channels) + " channel" +
                              (pcm.m_channels == 1 ? "" : "s") + " (shape " + ShapeText(array) +
                              "); this stream has " + std::to_string(channels));
    pcm.m_frames = static_cast<size_t>(array.shape(0));
    if (isInt16) {
        // Only the layout (and a foreign byte order) can change here, never a value.
        pcm.m_array = Contiguous<int16_t>(array);
        // For an array that is already contiguous this is the caller's own buffer, so later
        // changes to the array show through. m_array holds the reference that keeps the buffer
        // alive.
        pcm.m_data = static_cast<const int16_t*>(pcm.m_array.data());
        return pcm;
    }
    // Doubles are converted from their full precision; float16 and float32 both go through float,
    // which holds their values exactly.
    pcm.m_converted = dtype.itemsize() == 8 ? Scale<double>(array, pcm.m_frames, pcm.m_channels)
                                            : Scale<float>(array, pcm.m_frames, pcm.m_channels);
    // Points into the vector owned by the same object. Moving a PcmSamples keeps that buffer, but
    // a copy would still point into the original's vector, so pass it on by move.
    pcm.m_data = pcm.m_converted.data();
    return pcm;
}

bool TakeFloatInput(const py::object& floatInput) {
    if (floatInput.is_none()) return false;
    if (py::isinstance<py::str>(floatInput) && floatInput.cast<std::string>() == "scale")
        return true;
    throw py::value_error("float_input must be None or \"scale\", not " +
                          std::string(py::repr(floatInput)));
}

namespace {

// An integer argument within [lowest, highest]: its value, or nullopt outside (however far
// outside: 2**70 too). TypeError, saying what it should be, for anything but an integer.
struct Integer {
    std::optional<int> value;  // within the range
    std::string text;          // as Python writes it
};

Integer TakeInteger(const py::object& object, long long lowest, long long highest,
                    const std::string& mustBe) {
    // bool is a subclass of int in Python and would pass as 0 or 1, so it is refused by name.
    // Floats fail the index check, while NumPy integers pass it.
    if (py::isinstance<py::bool_>(object) || !PyIndex_Check(object.ptr()))
        throw py::type_error(mustBe + ", not " + TypeName(object));
    PyObject* index = PyNumber_Index(object.ptr());  // __index__ may raise
    if (!index) throw py::error_already_set();
    const py::int_ value(py::reinterpret_steal<py::object>(index));
    const long long number = PyLong_AsLongLong(value.ptr());
    // The error must be cleared before repr calls into Python again. The number stays -1 after an
    // overflow and counts as out of range only because each caller's lowest value is above -1; a
    // range that included -1 would need another test.
    if (number == -1 && PyErr_Occurred()) PyErr_Clear();  // beyond long long: out of range too
    Integer integer{std::nullopt, py::repr(value).cast<std::string>()};
    // The cast keeps the value only while `highest` fits an int.
    if (number >= lowest && number <= highest) integer.value = static_cast<int>(number);
    return integer;
}

}  // namespace

int TakeRate(const py::object& rate) {
    if (rate.is_none())
        throw py::type_error("analysing an array needs its sample rate: analyse(samples, rate)");
    // A rate of 1000 comes back without a value but with the text "1000", which the message below
    // quotes.
    const Integer hz = TakeInteger(rate, kLowestPassedRate, kHighestPassedRate,
                                   "rate must be an integer number of frames per second");
    if (hz.value) return *hz.value;
    throw py::value_error(
        "rate " + hz.text + " Hz is outside the " + std::to_string(kLowestPassedRate) + " to " +
        std::to_string(kHighestPassedRate) + " Hz the analyser takes; resample the samples first");
}

int TakePacketFrames(const py::object& packetFrames) {
    const Integer frames = TakeInteger(packetFrames, kFewestPacketFrames, kMostPacketFrames,
                                       "packet_frames must be an integer");
    if (frames.value) return *frames.value;
    throw py::value_error("packet_frames must be " + std::to_string(kFewestPacketFrames) + " to " +
                          std::to_string(kMostPacketFrames) + ", not " + frames.text);
}

std::optional<TavloLoudnessScale> TakeLoudness(const py::object& loudness) {
    if (loudness.is_none()) return std::nullopt;
    // The type is tested before the cast, so a number gives this message and not pybind11's own
    // cast error.
    if (!py::isinstance<py::str>(loudness))
        throw py::type_error("loudness must be \"rank\", \"decibel\" or None, not " +
                             std::string(py::str(py::type::handle_of(loudness).attr("__name__"))));
    const std::string scale = loudness.cast<std::string>();
    if (scale == "rank") return TAVLO_LOUDNESS_RANK;
    if (scale == "decibel") return TAVLO_LOUDNESS_DECIBEL;
    throw py::value_error("loudness must be \"rank\", \"decibel\" or None, not " +
                          std::string(py::repr(loudness)));
}

int TakeChannels(const py::object& channels) {
    // Starting at 1 also keeps out 0, which TakeSamples would read as "either count".
    const Integer count = TakeInteger(channels, 1, 2, "channels must be an integer");
    if (count.value) return *count.value;
    throw py::value_error("channels must be 1 or 2, not " + count.text +
                          " (the analyser takes mono or stereo; mix them down first)");
}
