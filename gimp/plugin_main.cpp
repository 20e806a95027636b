// keyfade-gimp: the keying engine as the GIMP 2.10 procedures plug-in-keyfade2, in the menu
// Colors → Color key to alpha…, and plug-in-keyfade, the first form that scripts call.

#include <libgimp/gimp.h>

#include <cstring>
#include <string>
#include <vector>

#include "gimp/apply_key.h"
#include "gimp/key_dialog.h"
#include "gimp/key_settings.h"
#include "gimp/pdb_parameters.h"

namespace {

using keyfade::gimp::KeySettings;
using keyfade::gimp::Procedure;

// Besides naming the procedures, these strings are the keys under which Run stores the last
// settings, so each procedure remembers its own.
constexpr char kFirstProcedure[] = "plug-in-keyfade";
constexpr char kProcedure[] = "plug-in-keyfade2";

GimpPDBArgType ArgTypeOf(keyfade::gimp::PdbType type) {
  using keyfade::gimp::PdbType;
  switch (type) {
    case PdbType::Image:
      return GIMP_PDB_IMAGE;
    case PdbType::Drawable:
      return GIMP_PDB_DRAWABLE;
    case PdbType::Color:
      return GIMP_PDB_COLOR;
    case PdbType::Int32Array:
      return GIMP_PDB_INT32ARRAY;
    // Int32 leaves the switch for the return below it, so that the function returns a value on
    // every path. With no default, a compiler can warn when a new PdbType has no case.
    case PdbType::Int32:
      break;
  }
  return GIMP_PDB_INT32;
}

// "plug-in-keyfade takes 10 arguments: run-mode, image, ... and sample-size."
std::string ArgumentCountProblem(const char* procedure,
                                 const std::vector<keyfade::gimp::PdbParameter>& parameters) {
  std::string text =
      std::string(procedure) + " takes " + std::to_string(parameters.size()) + " arguments: ";
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    // With 10 parameters, index 9 is the last and gets " and "; the ones between it and the first
    // get a comma.
    if (i > 0) text += i + 1 == parameters.size() ? " and " : ", ";
    text += parameters[i].name;
  }
  return text + ".";
}

// The procedure's parameters as GIMP takes them; they point into `parameters`.
std::vector<GimpParamDef> ParamDefs(const std::vector<keyfade::gimp::PdbParameter>& parameters) {
  // The result holds bare pointers into the strings of `parameters`, short ones lying inside the
  // string objects themselves. The vector must therefore outlive the definitions and stay
  // unchanged while they are used; a temporary must not be passed.
  std::vector<GimpParamDef> defs;
  for (const keyfade::gimp::PdbParameter& p : parameters) {
    // GIMP reads these strings and never writes them.
    defs.push_back(GimpParamDef{ArgTypeOf(p.type), const_cast<gchar*>(p.name.c_str()),
                                const_cast<gchar*>(p.description.c_str())});
  }
  return defs;
}

constexpr char kBlurb[] = "Make a key color and the colors near it transparent";
constexpr char kMenuLabel[] = "Color _key to alpha...";
// RGB layers with or without alpha: GIMP greys the menu entry out on greyscale and indexed
// images, which the procedures refuse.
constexpr char kImageTypes[] = "RGB*";

// GIMP calls this to learn what the plug-in offers. Both lists are kept in named variables, since
// the definitions made from them point into their strings until the install call returns.
void Query() {
  const auto parameters = keyfade::gimp::ProcedureParameters(Procedure::Keyfade);
  const std::vector<GimpParamDef> arguments = ParamDefs(parameters);
  gimp_install_procedure(
      kFirstProcedure, kBlurb,
      "Gives each pixel an alpha from its distance to the key color, measured as an RGB, HSV, "
      "hue, saturation or brightness difference and scaled by the tolerance, then inverted "
      "and combined with the layer's own alpha if asked. Colors are not changed. Adds an "
      "alpha channel when the layer has none; pixels outside the selection keep their alpha.",
      "keyfade developers", "keyfade developers", "2026", kMenuLabel, kImageTypes, GIMP_PLUGIN,
      static_cast<gint>(arguments.size()), 0, arguments.data(), nullptr);

  const auto parameters2 = keyfade::gimp::ProcedureParameters(Procedure::Keyfade2);
  const std::vector<GimpParamDef> arguments2 = ParamDefs(parameters2);
  gimp_install_procedure(
      kProcedure, kBlurb,
      "Gives each pixel an alpha from its distance to the nearest key color, measured as an "
      "RGB, HSV, hue, saturation or brightness difference (the hue wrapped round red, if "
      "asked) and scaled by the tolerance, then inverted and combined with the layer's own "
      "alpha if asked. Then, if asked: removes the key color from the soft edges, which "
      "changes their colors; sets the matte's levels; grows, chokes and feathers it. Adds an "
      "alpha channel when the layer has none; pixels outside the selection keep their alpha.",
      "keyfade developers", "keyfade developers", "2026", kMenuLabel, kImageTypes, GIMP_PLUGIN,
      static_cast<gint>(arguments2.size()), 0, arguments2.data(), nullptr);
  // Both procedures are installed with a menu label, but only this one is placed in a menu; the
  // first is there for scripts.
  gimp_plugin_menu_register(kProcedure, "<Image>/Colors");
}

// The settings of the procedure's last run in this GIMP session, if any.
bool StoredSettings(const char* procedure, Procedure which, KeySettings& settings) {
  KeySettings stored;
  // The order of the tests matters: gimp_get_data copies as many bytes as were stored, so the size
  // is compared first, or data of another size could run past `stored`. The settings must also
  // pass the procedure's own check. On any failure `settings` stays as the caller set it.
  if (gimp_get_data_size(procedure) == static_cast<gint>(sizeof stored) &&
      gimp_get_data(procedure, &stored) && keyfade::gimp::SettingsProblem(stored, which).empty()) {
    settings = stored;
    return true;
  }
  return false;
}

// Reads up to index 9 for plug-in-keyfade and up to 17 for plug-in-keyfade2, so the caller must
// have checked the number of arguments. Values are copied without a check of their ranges;
// SettingsProblem follows in Run.
KeySettings SettingsFromArguments(const GimpParam* params, Procedure which) {
  guchar r = 0, g = 0, b = 0;
  // GIMP holds a color's channels as fractions from 0 to 1; here 1.0 becomes 255.
  gimp_rgb_get_uchar(&params[3].data.d_color, &r, &g, &b);
  KeySettings settings;
  settings.red = r;
  settings.green = g;
  settings.blue = b;
  settings.type = params[4].data.d_int32;
  settings.tolerance = params[5].data.d_int32;
  settings.curve = params[6].data.d_int32;
  settings.invert = params[7].data.d_int32;
  settings.combine = params[8].data.d_int32;
  settings.sample = params[9].data.d_int32;
  // The settings that the first procedure does not have keep the defaults of KeySettings.
  if (which == Procedure::Keyfade) return settings;
  settings.unblend = params[10].data.d_int32;
  settings.black = params[11].data.d_int32;
  settings.white = params[12].data.d_int32;
  settings.grow = params[13].data.d_int32;
  settings.choke = params[14].data.d_int32;
  settings.feather = params[15].data.d_int32;
  settings.extraKeyCount = params[16].data.d_int32;
  if (settings.extraKeyCount < 0 || settings.extraKeyCount > keyfade::gimp::kExtraKeysMax) {
    return settings;  // the check names it; the array is not read
  }
  if (settings.extraKeyCount > 0 && params[17].data.d_int32array == nullptr) {
    // A count of -1 is out of range, so a missing array is reported by the same check as a wrong
    // count, and the loop below does not touch the null pointer.
    settings.extraKeyCount = -1;
    return settings;
  }
  // The count is within kExtraKeysMax here, which keeps the writes inside the fixed extraKeys
  // array.
  for (gint i = 0; i < settings.extraKeyCount; ++i) {
    settings.extraKeys[static_cast<std::size_t>(i)] = params[17].data.d_int32array[i];
  }
  return settings;
}

// Checks the drawable, gets the settings by the run mode (dialog, arguments or last run), keys the
// layer and stores the settings. A failure returns through `fail` before anything is stored.
void Run(const gchar* name, gint nparams, const GimpParam* params, gint* nreturnVals,
         GimpParam** returnVals) {
  // Static because GIMP reads the returned values, and the error text they point to, after this
  // function has returned.
  static GimpParam values[2];
  static std::string error;
  *returnVals = values;
  *nreturnVals = 1;
  values[0].type = GIMP_PDB_STATUS;
  values[0].data.d_status = GIMP_PDB_SUCCESS;

  // A status with, for a script, the sentence that says why.
  const auto fail = [&](GimpPDBStatusType status, const std::string& why, bool interactive) {
    values[0].data.d_status = status;
    if (interactive) {
      gimp_message(why.c_str());
      return;
    }
    // `why` may be a temporary that ends with the call, so the returned pointer needs this copy.
    error = why;
    *nreturnVals = 2;
    values[1].type = GIMP_PDB_STRING;
    values[1].data.d_string = const_cast<gchar*>(error.c_str());
  };

  const bool first = std::strcmp(name, kFirstProcedure) == 0;
  const Procedure which = first ? Procedure::Keyfade : Procedure::Keyfade2;
  const char* procedure = first ? kFirstProcedure : kProcedure;
  // The next lines read params[0] to params[2]. The mode is not known yet, so the failure is
  // reported as to a script.
  if (nparams < 3) return fail(GIMP_PDB_CALLING_ERROR, "Too few arguments.", false);
  const auto mode = static_cast<GimpRunMode>(params[0].data.d_int32);
  const gint32 image = params[1].data.d_image;
  const gint32 drawable = params[2].data.d_drawable;
  const bool interactive = mode == GIMP_RUN_INTERACTIVE;

  // Checked before the dialog opens, so that nobody chooses settings for a layer that cannot be
  // keyed. A run with the last values counts as a script here and gets the reason as a string.
  if (const std::string problem = keyfade::gimp::DrawableProblem(drawable); !problem.empty()) {
    return fail(interactive ? GIMP_PDB_EXECUTION_ERROR : GIMP_PDB_CALLING_ERROR, problem,
                interactive);
  }

  KeySettings settings;
  switch (mode) {
    case GIMP_RUN_INTERACTIVE: {
      // Without stored settings the dialog starts from the defaults; `stored` tells it which of
      // the two it was given.
      const bool stored = StoredSettings(procedure, which, settings);
      if (!keyfade::gimp::RunKeyDialog(image, drawable, settings, stored)) {
        values[0].data.d_status = GIMP_PDB_CANCEL;
        return;
      }
      break;
    }
    case GIMP_RUN_NONINTERACTIVE:
      // The full count is asked of scripts alone, since the other modes take nothing beyond the
      // first three arguments. It has to come before SettingsFromArguments, which indexes without
      // looking at nparams.
      if (const auto parameters = keyfade::gimp::ProcedureParameters(which);
          nparams != static_cast<gint>(parameters.size())) {
        return fail(GIMP_PDB_CALLING_ERROR, ArgumentCountProblem(procedure, parameters), false);
      }
      settings = SettingsFromArguments(params, which);
      if (const std::string problem = keyfade::gimp::SettingsProblem(settings, which);
          !problem.empty()) {
        return fail(GIMP_PDB_CALLING_ERROR, problem, false);
      }
      break;
    case GIMP_RUN_WITH_LAST_VALS:
      // The result is not needed: with nothing usable stored, `settings` still holds the defaults
      // and the run goes on with them.
      StoredSettings(procedure, which, settings);
      break;
    default:
      return fail(GIMP_PDB_CALLING_ERROR, "The run mode is none of 0, 1 and 2.", false);
  }

  // An empty string means success, as with the other checks in this function.
  if (const std::string problem =
          keyfade::gimp::ApplyKey(image, drawable, keyfade::gimp::RequestOf(settings));
      !problem.empty()) {
    return fail(GIMP_PDB_EXECUTION_ERROR, problem, interactive);
  }
  // A script flushes the displays itself when it has done all its steps; the other two modes must
  // show the result now.
  if (mode != GIMP_RUN_NONINTERACTIVE) gimp_displays_flush();
  // Reached after a successful run in any mode, so a script's settings also become the ones the
  // same procedure's dialog starts from. The raw bytes are stored, so KeySettings must remain a
  // plain type without pointers to memory of its own.
  gimp_set_data(procedure, &settings, sizeof settings);
}

const GimpPlugInInfo kPlugInInfo = {nullptr, nullptr, Query, Run};

}  // namespace

int main(int argc, char** argv) { return gimp_main(&kPlugInInfo, argc, argv); }
