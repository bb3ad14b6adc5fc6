// The module's exceptions, and the Python exception that stands for each AnalysisFailure.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "AnalysisFailure.h"
#include "AnalysisOutcome.h"

namespace py = pybind11;

// Adds Error, DecodeError, SaveError, DecodeWarning and ShortSongWarning to the module.
void AddExceptionTypes(py::module_& module);

// The exception object for `failure`: the built-in OSError subclass that fits its error
// number, DecodeError, SaveError or Error. Its message is `subject: reason` (the reason
// alone for an empty subject), the line the command-line host prints after its name. The
// subject is a path, and so may be each of `paths`: wherever one of them stands in the
// message, it stands in its shown form (ShownPath).
py::object ExceptionFor(const AnalysisFailure& failure, const std::string& subject,
                        const std::vector<std::string>& paths = {});

// A path as messages show it: the whole path up to 200 bytes; a longer one (the contents of a
// file passed for its name) cut there, at a character's start, with its length after it:
// "xxxx... (1712345 bytes)". Control characters are written out later, with the message's.
std::string ShownPath(const std::string& path);

// Raises an exception object in Python (by throwing to pybind11).
[[noreturn]] void Raise(const py::object& exception);

// Text that may hold a file name as it is on disk (any bytes), decoded as Python decodes
// file names, so that an undecodable name still makes a message.
py::str FileSystemText(const std::string& text);

// Issues the outcome's warnings, each as `subject: warning: text` (the text alone for an
// empty subject; the subject, a path, in its shown form): DecodeWarning for the decoder's,
// ShortSongWarning for a short song.
void IssueWarnings(const AnalysisOutcome& outcome, const std::string& subject);

// The module's Error type, for the failures that are neither the file's nor the save's.
py::object ErrorType();
