#pragma once
// The settings catalogue (keying/settings_catalogue.h) as Python sees it: a record of every
// setting for the package's checks, docstrings and signatures and for other programs' dialogs
// (the Krita plug-in reads its ranges and labels there), and the catalogue's problems in the
// package's words: settings named by their keywords, flags given as "invert=True".

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "keying/key_request.h"

namespace keyfade::python {

// Adds the class Setting and the list CATALOGUE to the module.
void AddSettingRecords(pybind11::module_& module);

// The request's setting named by the catalogue's words ("levels black"), as a whole number
// (0 or 1 for a flag, the index of a choice), and setting it to a value held to its range.
// Throw pybind11::key_error for words that name none of the request's settings.
std::int64_t RequestSetting(const KeyRequest& request, const std::string& words);
void SetRequestSetting(KeyRequest& request, const std::string& words, std::int64_t value);

// The request's problem in the package's words; empty when there is none.
std::string PythonProblem(const KeyRequest& request);

// The problem of one value of the setting whose keyword is `keyword` ("sample"), in the
// package's words; empty when there is none. Throws pybind11::key_error for a keyword that no
// setting has.
std::string KeywordValueProblem(const std::string& keyword, std::int64_t value);

}  // namespace keyfade::python
