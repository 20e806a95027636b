// keyfade._engine: the keying request and the engine's entries for numpy arrays and files.
// The package's Python layer reads the caller's keywords into a Request and calls these.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <QThread>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "keying/auto_tolerance.h"
#include "keying/key_request.h"
#include "keying/tolerance_histogram.h"
#include "python/array_keying.h"
#include "python/file_keying.h"
#include "python/key_pick.h"
#include "python/setting_records.h"

namespace py = pybind11;
using namespace keyfade;

namespace {

void SetKeys(KeyRequest& request, const std::vector<std::array<std::int64_t, 3>>& keys) {
  // More keys than the request holds are counted, so that its problem names them.
  request.keyCount = static_cast<std::int32_t>(std::min<std::size_t>(keys.size(), INT32_MAX));
  for (std::size_t i = 0; i < keys.size() && i < kMaxKeys; ++i) {
    request.keys[i] =
        KeyColor{static_cast<std::int32_t>(keys[i][0]), static_cast<std::int32_t>(keys[i][1]),
                 static_cast<std::int32_t>(keys[i][2])};
  }
}

using Counts = py::array_t<std::uint64_t, py::array::c_style | py::array::forcecast>;

ToleranceHistogram HistogramOf(const Counts& counts) {
  ToleranceHistogram histogram{};
  if (counts.ndim() != 1 || static_cast<std::size_t>(counts.shape(0)) != histogram.size()) {
    throw py::type_error("a histogram is 256 counts");
  }
  std::copy(counts.data(), counts.data() + histogram.size(), histogram.begin());
  return histogram;
}

// The tolerance that Otsu's split chooses for 256 counts (a histogram, or several summed).
std::int32_t OtsuOf(const Counts& counts) { return OtsuTolerance(HistogramOf(counts)); }

// The tolerance that auto chooses from the image's histogram and its border's.
std::int32_t GapOf(const Counts& counts, const Counts& border) {
  return ScreenGapTolerance(HistogramOf(counts), HistogramOf(border));
}

py::tuple RangeOf(const IntSetting& setting) {
  return py::make_tuple(setting.min, setting.max, setting.byDefault);
}

}  // namespace

PYBIND11_MODULE(_engine, module) {
  module.doc() = "The keyfade keying engine.";
  // Qt takes the first thread that uses it for its main thread, and gives the image format
  // plug-ins that thread; one of Python's short-lived threads would leave them to be torn
  // down at exit after it has gone. The importing thread is Python's main one.
  QThread::currentThread();

  py::class_<KeyRequest>(module, "Request")
      .def(py::init<>())
      .def("set_keys", &SetKeys)
      .def_property_readonly("key_count", [](const KeyRequest& r) { return r.keyCount; })
      .def_property(
          "type", [](const KeyRequest& r) { return static_cast<int>(r.type); },
          [](KeyRequest& r, int type) { r.type = static_cast<KeyType>(type); })
      .def_readwrite("tolerance", &KeyRequest::tolerance)
      .def_readwrite("auto_tolerance", &KeyRequest::autoTolerance)
      .def_readwrite("curve", &KeyRequest::curve)
      .def_readwrite("invert", &KeyRequest::invert)
      .def_property(
          "combine", [](const KeyRequest& r) { return static_cast<int>(r.combine); },
          [](KeyRequest& r, int combine) { r.combine = static_cast<Combine>(combine); })
      .def_readwrite("unblend", &KeyRequest::unblend)
      .def_readwrite("levels_black", &KeyRequest::levelsBlack)
      .def_readwrite("levels_white", &KeyRequest::levelsWhite)
      .def_readwrite("grow", &KeyRequest::grow)
      .def_readwrite("choke", &KeyRequest::choke)
      .def_readwrite("feather", &KeyRequest::feather)
      .def_readwrite("screen", &KeyRequest::screen)
      .def("needs_whole_image", &NeedsWholeImage)
      .def("problem", &python::PythonProblem)
      .def("get", &python::RequestSetting, py::arg("words"))
      .def("set", &python::SetRequestSetting, py::arg("words"), py::arg("value"))
      .def("halo", &HaloOf);

  // Every ranged setting as (min, max, default), by the keyword that sets it.
  py::dict settings;
  settings["tolerance"] = RangeOf(kToleranceSetting);
  settings["unblend"] = RangeOf(kUnblendSetting);
  settings["levels_black"] = RangeOf(kLevelsBlackSetting);
  settings["levels_white"] = RangeOf(kLevelsWhiteSetting);
  settings["grow"] = RangeOf(kGrowSetting);
  settings["choke"] = RangeOf(kChokeSetting);
  settings["feather"] = RangeOf(kFeatherSetting);
  module.attr("SETTINGS") = settings;
  python::AddSettingRecords(module);
  module.def("value_problem", &python::KeywordValueProblem, py::arg("keyword"), py::arg("value"));
  module.attr("MAX_KEYS") = kMaxKeys;
  py::list typeTexts;
  for (const std::string_view text : kAllKeyTypeTexts) typeTexts.append(std::string(text));
  module.attr("KEY_TYPE_TEXTS") = typeTexts;
  py::list typeShortForms;
  for (const std::string_view form : kKeyTypeShortForms) typeShortForms.append(std::string(form));
  module.attr("KEY_TYPE_SHORT_FORMS") = typeShortForms;
  py::list combineTexts;
  for (const std::string_view text : kCombineTexts) combineTexts.append(std::string(text));
  module.attr("COMBINE_TEXTS") = combineTexts;

  module.attr("VERSION") = KEYFADE_VERSION;
  py::enum_<python::ChannelOrder>(module, "ChannelOrder")
      .value("RGB", python::ChannelOrder::kRgb)
      .value("BGR", python::ChannelOrder::kBgr);
  module.def("check_image", &python::CheckImage, py::arg("image"), py::arg("stacks"));
  module.def("key", &python::KeyArray, py::arg("request"), py::arg("image"), py::arg("threads"),
             py::arg("out"), py::arg("order"));
  module.def("alpha", &python::AlphaOfArray, py::arg("request"), py::arg("image"),
             py::arg("threads"), py::arg("out"), py::arg("order"));
  module.def("histogram", &python::HistogramOfArray, py::arg("request"), py::arg("image"),
             py::arg("threads"), py::arg("order"));
  module.def("otsu_tolerance", &OtsuOf, py::arg("counts"));
  module.def("gap_tolerance", &GapOf, py::arg("counts"), py::arg("border"));
  module.def("screen_colour", &python::ScreenColourOfArray, py::arg("image"), py::arg("order"));
  module.def("pick", &python::PickedKey, py::arg("image"), py::arg("x"), py::arg("y"),
             py::arg("size"), py::arg("order"));
  module.def("picked_square", &python::PickedSquare, py::arg("columns"), py::arg("rows"),
             py::arg("x"), py::arg("y"), py::arg("size"));
  module.def("key_file", &python::KeyFile, py::arg("request"), py::arg("source"), py::arg("target"),
             py::arg("how"));
  py::class_<python::FileOutput>(module, "FileOutput")
      .def(py::init<>())
      .def_readwrite("picks", &python::FileOutput::picks)
      .def_readwrite("sample", &python::FileOutput::sample)
      .def_readwrite("mask", &python::FileOutput::mask)
      .def_readwrite("compression", &python::FileOutput::compression)
      .def_readwrite("threads", &python::FileOutput::threads);
}
