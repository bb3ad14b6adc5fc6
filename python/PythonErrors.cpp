/*
 * Makes the module's exception and warning types at import and turns failures and warnings into
 * Python objects. AddExceptionTypes has to run first, because ExceptionFor, IssueWarnings and
 * ErrorType read the global pointers it fills. Message text takes one path: long paths are
 * shortened, control characters escaped, and the bytes decoded as Python decodes file names.
 * ExceptionFor only builds an object, and Raise makes it the current Python error and throws. All
 * of it works on Python objects, so the caller holds the GIL.
 */
#include "PythonErrors.h"

#include "MessageText.h"

namespace {

// Created once when the module is imported and kept for the life of the interpreter.
PyObject* g_error = nullptr;
PyObject* g_decodeError = nullptr;
PyObject* g_saveError = nullptr;
PyObject* g_decodeWarning = nullptr;
PyObject* g_shortSongWarning = nullptr;

// The new reference is returned without being released, so the global stays valid even if a script
// deletes the module's attribute; add_object takes a reference of its own. The name needs its
// dotted module prefix, which CPython requires here.
PyObject* NewException(py::module_& module, const char* name, const char* doc, PyObject* base) {
    const std::string qualified = std::string("musicanalyse.") + name;
    PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base, nullptr);
    if (!type) throw py::error_already_set();
    module.add_object(name, py::handle(type));
    return type;
}

// The OSError subclass Python itself picks for an error number (FileNotFoundError for
// ENOENT, PermissionError for EACCES, ...).
py::object OsErrorTypeFor(int errorNumber) {
    // OSError picks a subclass only when called with at least two arguments, hence the empty text
    // beside the number. A number Python has no subclass for gives plain OSError.
    py::object probe = py::reinterpret_borrow<py::object>(PyExc_OSError)(errorNumber, "");
    // Py_TYPE lends its reference; borrowing adds one, so the type can outlive the probe.
    return py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(Py_TYPE(probe.ptr())));
}

}  // namespace

py::str FileSystemText(const std::string& text) {
    PyObject* decoded =
        PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    if (!decoded) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(decoded);
}

void AddExceptionTypes(py::module_& module) {
    // Comes before DecodeError and SaveError, which take it as their base: with a null base
    // CPython would derive them from Exception, and `except Error` would miss them.
    g_error = NewException(module, "Error",
                           "Base class of the analyser's own errors: a song that cannot be "
                           "analysed or saved. The message is the one line the musicanalyse "
                           "program prints for it (without the program's name).",
                           PyExc_Exception);
    g_decodeError = NewException(module, "DecodeError",
                                 "The file holds no audio that can be decoded: not an audio "
                                 "file, an empty file, a video without sound.",
                                 g_error);
    g_saveError = NewException(module, "SaveError",
                               "The data file or the label track could not be written; a file "
                               "that was there before is left as it was.",
                               g_error);
    g_decodeWarning = NewException(module, "DecodeWarning",
                                   "Something the decoder met that did not stop the analysis: "
                                   "damaged packets skipped, a file shorter than its header "
                                   "promises. The analysis covers what could be decoded.",
                                   PyExc_UserWarning);
    g_shortSongWarning = NewException(module, "ShortSongWarning",
                                      "The song is shorter than a second: it is analysed like any "
                                      "other, but its tempo and hints mean little.",
                                      PyExc_UserWarning);
}

std::string ShownPath(const std::string& path) {
    constexpr size_t kShownBytes = 200;
    if (path.size() <= kShownBytes) return path;
    // path[200] exists, as the path is longer than 200 bytes. The loop steps back over UTF-8
    // continuation bytes: if a three-byte character starts at 199, the cut moves from 200 to 199
    // and the whole character is dropped.
    size_t cut = kShownBytes;
    while (cut > 0 && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80) --cut;
    return path.substr(0, cut) + "... (" + std::to_string(path.size()) + " bytes)";
}

namespace {

// `text` with each occurrence of a path too long to show whole in its shown form.
std::string WithShownPaths(std::string text, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        const std::string shown = ShownPath(path);
        // Skips paths of up to 200 bytes, the empty one included, which find would otherwise match
        // at every position.
        if (shown == path) continue;
        // The search resumes behind the inserted text, so a replacement is not itself searched.
        for (size_t at = text.find(path); at != std::string::npos;
             at = text.find(path, at + shown.size()))
            text.replace(at, path.size(), shown);
    }
    return text;
}

}  // namespace

py::object ExceptionFor(const AnalysisFailure& failure, const std::string& subject,
                        const std::vector<std::string>& paths) {
    // One line, as the program prints it, whatever bytes the names in it hold.
    std::vector<std::string> named = paths;
    named.push_back(subject);
    // Shortening comes before escaping, since an escaped path would no longer match the raw bytes
    // searched for.
    const std::string reason = WithShownPaths(failure.what(), named);
    const py::str message = FileSystemText(
        EscapeControlCharacters(subject.empty() ? reason : ShownPath(subject) + ": " + reason));
    switch (failure.Kind()) {
        case FailureKind::System: {
            py::object exception = OsErrorTypeFor(failure.ErrorNumber())(message);
            // The message stays the line itself: no strerror or file name, which would
            // make Python rewrite it as "[Errno 2] ...".
            exception.attr("errno") = failure.ErrorNumber();
            return exception;
        }
        case FailureKind::Decode:
            return py::reinterpret_borrow<py::object>(g_decodeError)(message);
        case FailureKind::Save:
            return py::reinterpret_borrow<py::object>(g_saveError)(message);
        case FailureKind::Analysis:
            break;
    }
    return py::reinterpret_borrow<py::object>(g_error)(message);
}

void Raise(const py::object& exception) {
    // The error must be set before the throw, because error_already_set fetches the pending Python
    // error when constructed.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
    throw py::error_already_set();
}

void IssueWarnings(const AnalysisOutcome& outcome, const std::string& subject) {
    // If the user's filters turn a warning into an error, this call throws and the remaining
    // warnings are not issued.
    const py::object warn = py::module_::import("warnings").attr("warn");
    for (size_t i = 0; i < outcome.warnings.size(); ++i) {
        // The short-song warning, when there is one, is the last: with three warnings it is index
        // 2.
        const bool shortSong = outcome.shortSong && i + 1 == outcome.warnings.size();
        const std::string& text = outcome.warnings[i];
        warn(FileSystemText(EscapeControlCharacters(
                 subject.empty() ? text : ShownPath(subject) + ": warning: " + text)),
             py::handle(shortSong ? g_shortSongWarning : g_decodeWarning),
             py::arg("stacklevel") = 2);
    }
}

py::object ErrorType() { return py::reinterpret_borrow<py::object>(g_error); }
