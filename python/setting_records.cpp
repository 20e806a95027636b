/*
 * Wraps the entries of kSettingsCatalogue as read-only Python records and moves single settings
 * between Python and a KeyRequest as whole numbers. The records point into the catalogue itself,
 * so Python reads the same data as the C++ code. Lookups by words or keyword walk the catalogue in
 * order and end in a KeyError when no entry answers. Problems come from the catalogue's own
 * checks, and the two callbacks in kKeywordWords decide how a setting is named in their text.
 */
#include "python/setting_records.h"

#include <pybind11/stl.h>

#include <vector>

#include "keying/setting_problem.h"

namespace py = pybind11;

namespace keyfade::python {
namespace {

// A name can be absent in two ways, as an empty text or as the marker kNotOffered, and both have
// to be caught before a name is shown.
bool Offered(std::string_view name) { return !name.empty() && name != kNotOffered; }

// A name of the setting, or None where the front end does not offer it.
py::object NameOrNone(std::string_view name) {
  if (!Offered(name)) return py::none();
  return py::str(std::string(name));
}

// Whether another setting shares the keyword (the levels' black and white).
bool SharesKeyword(const SettingEntry& entry) {
  for (const SettingEntry& other : kSettingsCatalogue) {
    // Comparing ids keeps an entry from matching itself, which would make every keyword look
    // shared.
    if (other.id != entry.id && other.names.pythonKeyword == entry.names.pythonKeyword) {
      return true;
    }
  }
  return false;
}

// Falls back to the catalogue's words where the keyword is not offered or would be ambiguous: a
// problem with the black level is reported as "levels black", since the keyword it shares with
// white would not tell which one is wrong.
std::string KeywordName(const SettingEntry& entry) {
  if (!Offered(entry.names.pythonKeyword) || SharesKeyword(entry)) {
    return std::string(entry.range.name);
  }
  return std::string(entry.names.pythonKeyword);
}

// Names a setting as switched on. A flag with the keyword "invert" gives "invert=True"; the other
// kinds have no single "on" value and are named as KeywordName names them.
std::string KeywordOn(const SettingEntry& entry) {
  if (entry.kind == ValueKind::Flag) return std::string(entry.names.pythonKeyword) + "=True";
  return KeywordName(entry);
}

const ProblemWords kKeywordWords{.name = KeywordName, .on = KeywordOn};

const char* KindName(ValueKind kind) {
  // There is no default case, so that a compiler can warn when a new kind has no text here. The
  // return after the switch serves a value outside the enumeration.
  switch (kind) {
    case ValueKind::WholeNumber:
      return "whole number";
    case ValueKind::Flag:
      return "flag";
    case ValueKind::Choice:
      return "choice";
    case ValueKind::Colour:
      return "colour";
    case ValueKind::Position:
      return "position";
  }
  return "";
}

// Copies the views into strings of their own; pybind11/stl.h then turns the vector into a Python
// list.
std::vector<std::string> Texts(std::span<const std::string_view> texts) {
  return std::vector<std::string>(texts.begin(), texts.end());
}

// The other setting of a relation, or None.
py::object RelatedOrNone(Setting setting) {
  if (setting == Setting::None) return py::none();
  // With the reference policy Python neither copies nor deletes the entry, so the entry must
  // outlive the Python objects that point to it.
  return py::cast(&EntryOf(setting), py::return_value_policy::reference);
}

}  // namespace

// The class has no constructor for Python, so scripts can read records but not make them. Each
// property runs its getter at every access. "in_request" is found by asking a default KeyRequest
// for the setting: an empty answer means that the request has no such value.
void AddSettingRecords(py::module_& module) {
  py::class_<SettingEntry>(module, "Setting",
                           "One setting of the catalogue: its names, range, default, words and "
                           "relations.")
      .def_property_readonly(
          "keyword", [](const SettingEntry& e) { return NameOrNone(e.names.pythonKeyword); })
      .def_property_readonly("batch_option",
                             [](const SettingEntry& e) { return NameOrNone(e.names.batchOption); })
      .def_property_readonly(
          "object_property",
          [](const SettingEntry& e) { return NameOrNone(e.names.objectProperty); })
      .def_property_readonly("pdb_parameter",
                             [](const SettingEntry& e) { return NameOrNone(e.names.pdbParameter); })
      .def_property_readonly("dialog_label",
                             [](const SettingEntry& e) { return NameOrNone(e.names.dialogLabel); })
      .def_property_readonly("words",
                             [](const SettingEntry& e) { return std::string(e.range.name); })
      .def_property_readonly("title", [](const SettingEntry& e) { return std::string(e.title); })
      .def_property_readonly("description",
                             [](const SettingEntry& e) { return std::string(e.description); })
      .def_property_readonly("kind", [](const SettingEntry& e) { return KindName(e.kind); })
      .def_property_readonly("min", [](const SettingEntry& e) { return e.range.min; })
      .def_property_readonly("max", [](const SettingEntry& e) { return e.range.max; })
      .def_property_readonly("default", [](const SettingEntry& e) { return e.range.byDefault; })
      .def_property_readonly("choices", [](const SettingEntry& e) { return Texts(e.choices); })
      .def_property_readonly("choice_labels",
                             [](const SettingEntry& e) { return Texts(e.choiceLabels); })
      .def_property_readonly("odd", [](const SettingEntry& e) { return e.odd; })
      .def_property_readonly("zero_is_off", [](const SettingEntry& e) { return e.zeroIsOff; })
      .def_property_readonly("needs", [](const SettingEntry& e) { return RelatedOrNone(e.needs); })
      .def_property_readonly("below", [](const SettingEntry& e) { return RelatedOrNone(e.below); })
      .def_property_readonly("most", [](const SettingEntry& e) { return e.most; })
      .def_property_readonly("widget_max", [](const SettingEntry& e) { return WidgetMax(e); })
      .def_property_readonly(
          "in_request",
          [](const SettingEntry& e) { return RequestValue(KeyRequest{}, e.id).has_value(); })
      .def_property_readonly("zero_means",
                             [](const SettingEntry& e) { return std::string(e.zeroMeans); })
      .def("__repr__", [](const SettingEntry& e) {
        return "<keyfade setting " + std::string(e.range.name) + ">";
      });
  // The class has to be registered before this loop, because py::cast can only wrap a type that
  // pybind11 already knows.
  py::list records;
  for (const SettingEntry& entry : kSettingsCatalogue) {
    records.append(py::cast(&entry, py::return_value_policy::reference));
  }
  module.attr("CATALOGUE") = records;
}

void SetRequestSetting(KeyRequest& request, const std::string& words, std::int64_t value) {
  for (const SettingEntry& entry : kSettingsCatalogue) {
    // Matching words are not enough: when SetRequestValue refuses the setting, the loop goes on
    // and ends in the KeyError, as it does for unknown words.
    if (entry.range.name == words && SetRequestValue(request, entry.id, value)) return;
  }
  throw py::key_error(words);
}

std::int64_t RequestSetting(const KeyRequest& request, const std::string& words) {
  for (const SettingEntry& entry : kSettingsCatalogue) {
    if (entry.range.name == words) {
      // A catalogue setting that the request does not hold gives an empty optional and so falls
      // through to the KeyError.
      if (const auto value = RequestValue(request, entry.id)) return *value;
    }
  }
  throw py::key_error(words);
}

std::string PythonProblem(const KeyRequest& request) {
  const std::optional<SettingProblem> problem = ProblemOfRequest(request);
  return problem ? WordedProblem(*problem, kKeywordWords) : std::string();
}

std::string KeywordValueProblem(const std::string& keyword, std::int64_t value) {
  for (const SettingEntry& entry : kSettingsCatalogue) {
    // A shared keyword is passed over because it does not say which setting's range the value
    // should meet; it ends in the KeyError below.
    if (entry.names.pythonKeyword == keyword && !SharesKeyword(entry)) {
      // The check sees one value and no request, so relations to other settings' values are left
      // to PythonProblem.
      const std::optional<SettingProblem> problem = ValueProblem(entry.id, value);
      return problem ? WordedProblem(*problem, kKeywordWords) : std::string();
    }
  }
  throw py::key_error(keyword);
}

}  // namespace keyfade::python
