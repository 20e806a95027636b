// keyfade-gimp: the keying engine as the GIMP 2.10 procedure plug-in-keyfade, in the menu
// Colors → Color key to alpha…

#include <gegl.h>
#include <libgimp/gimp.h>

#include <cstring>
#include <string>

#include "gimp/apply_key.h"
#include "gimp/key_dialog.h"
#include "gimp/key_settings.h"
#include "keying/sleeping_idle_threads.h"

namespace {

using keyfade::gimp::KeySettings;

constexpr char kProcedure[] = "plug-in-keyfade";

GimpParamDef Param(GimpPDBArgType type, const char* name, const char* description) {
  // GIMP reads these strings and never writes them.
  return GimpParamDef{type, const_cast<gchar*>(name), const_cast<gchar*>(description)};
}

void Query() {
  static const GimpParamDef arguments[] = {
      Param(GIMP_PDB_INT32, "run-mode",
            "The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }"),
      Param(GIMP_PDB_IMAGE, "image", "Input image"),
      Param(GIMP_PDB_DRAWABLE, "drawable", "Input drawable"),
      Param(GIMP_PDB_COLOR, "key-color", "The key color"),
      Param(GIMP_PDB_INT32, "key-type",
            "How a pixel's distance from the key color is measured { RGB difference (0), "
            "HSV difference (1), H difference (2), S difference (3), V difference (4) }"),
      Param(GIMP_PDB_INT32, "tolerance", "1 to 255: a higher tolerance keeps more pixels opaque"),
      Param(GIMP_PDB_INT32, "curve", "The non-linear tolerance curve { FALSE (0), TRUE (1) }"),
      Param(GIMP_PDB_INT32, "invert", "Invert the keyed alpha { FALSE (0), TRUE (1) }"),
      Param(GIMP_PDB_INT32, "combine",
            "How the keyed alpha meets the layer's own { replace (0), multiply (1), min (2) }"),
      Param(GIMP_PDB_INT32, "sample-size",
            "Odd: the side of the square of pixels that a pick in the dialog averages; 1 when "
            "the key color is given"),
  };
  gimp_install_procedure(
      kProcedure, "Make a key color and the colors near it transparent",
      "Gives each pixel an alpha from its distance to the key color, measured as an RGB, HSV, "
      "hue, saturation or brightness difference and scaled by the tolerance, then inverted "
      "and combined with the layer's own alpha if asked. Colors are not changed. Adds an "
      "alpha channel when the layer has none; pixels outside the selection keep their alpha.",
      "keyfade developers", "keyfade developers", "2026", "Color _key to alpha...", "*",
      GIMP_PLUGIN, G_N_ELEMENTS(arguments), 0, arguments, nullptr);
  gimp_plugin_menu_register(kProcedure, "<Image>/Colors");
}

KeySettings StoredSettings() {
  KeySettings settings;
  KeySettings stored;
  if (gimp_get_data_size(kProcedure) == static_cast<gint>(sizeof stored) &&
      gimp_get_data(kProcedure, &stored) && keyfade::gimp::SettingsProblem(stored).empty()) {
    settings = stored;
  }
  return settings;
}

KeySettings SettingsFromArguments(const GimpParam* params) {
  guchar r = 0, g = 0, b = 0;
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
  return settings;
}

void Run(const gchar*, gint nparams, const GimpParam* params, gint* nreturnVals,
         GimpParam** returnVals) {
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
    error = why;
    *nreturnVals = 2;
    values[1].type = GIMP_PDB_STRING;
    values[1].data.d_string = const_cast<gchar*>(error.c_str());
  };

  if (nparams < 3) return fail(GIMP_PDB_CALLING_ERROR, "Too few arguments.", false);
  const auto mode = static_cast<GimpRunMode>(params[0].data.d_int32);
  const gint32 image = params[1].data.d_image;
  const gint32 drawable = params[2].data.d_drawable;
  const bool interactive = mode == GIMP_RUN_INTERACTIVE;

  gegl_init(nullptr, nullptr);
  if (const std::string problem = keyfade::gimp::DrawableProblem(drawable); !problem.empty()) {
    return fail(interactive ? GIMP_PDB_EXECUTION_ERROR : GIMP_PDB_CALLING_ERROR, problem,
                interactive);
  }

  KeySettings settings;
  switch (mode) {
    case GIMP_RUN_INTERACTIVE:
      settings = StoredSettings();
      if (!keyfade::gimp::RunKeyDialog(image, drawable, settings)) {
        values[0].data.d_status = GIMP_PDB_CANCEL;
        return;
      }
      break;
    case GIMP_RUN_NONINTERACTIVE:
      if (nparams != 10) {
        return fail(GIMP_PDB_CALLING_ERROR,
                    "plug-in-keyfade takes 10 arguments: run mode, image, drawable, key color, "
                    "key type, tolerance, curve, invert, combine and sample size.",
                    false);
      }
      settings = SettingsFromArguments(params);
      if (const std::string problem = keyfade::gimp::SettingsProblem(settings); !problem.empty()) {
        return fail(GIMP_PDB_CALLING_ERROR, problem, false);
      }
      break;
    case GIMP_RUN_WITH_LAST_VALS:
      settings = StoredSettings();
      break;
    default:
      return fail(GIMP_PDB_CALLING_ERROR, "The run mode is none of 0, 1 and 2.", false);
  }

  if (const std::string problem = keyfade::gimp::ApplyKey(image, drawable, settings);
      !problem.empty()) {
    return fail(GIMP_PDB_EXECUTION_ERROR, problem, interactive);
  }
  if (mode != GIMP_RUN_NONINTERACTIVE) gimp_displays_flush();
  gimp_set_data(kProcedure, &settings, sizeof settings);
}

const GimpPlugInInfo kPlugInInfo = {nullptr, nullptr, Query, Run};

}  // namespace

int main(int argc, char** argv) {
  keyfade::PreferSleepingIdleThreads(argv);
  return gimp_main(&kPlugInInfo, argc, argv);
}
