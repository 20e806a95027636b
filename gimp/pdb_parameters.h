#pragma once
// The procedures' parameters, in the order scripts give them, with the words the procedure
// browser shows: the run mode, image and drawable, then the settings of the catalogue
// (keying/settings_catalogue.h) by their PDB names, ranges and descriptions, in GIMP's
// spelling. Plain data, so that the plug-in's query and the tests read the same list.

#include <string>
#include <vector>

#include "gimp/key_settings.h"

namespace keyfade::gimp {

enum class PdbType { Int32, Image, Drawable, Color, Int32Array };

struct PdbParameter {
  PdbType type = PdbType::Int32;
  std::string name;
  std::string description;
  Setting setting = Setting::None;  // the catalogue's setting it gives, if any
};

std::vector<PdbParameter> ProcedureParameters(Procedure procedure);

}  // namespace keyfade::gimp
