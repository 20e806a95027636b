// The dialog's parts built with GTK alone (no GIMP behind them) on a virtual display: what a
// user reads on them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "gimp/dialog_state.h"
#include "gimp/key_list.h"
#include "tests/robustness/x_display.h"

namespace keyfade::gimp {
namespace {

std::string TooltipOf(GtkWidget* widget) {
  gchar* text = gtk_widget_get_tooltip_text(widget);
  std::string tooltip = text != nullptr ? text : "";
  g_free(text);
  return tooltip;
}

// Every button beside the keys says what it does when the pointer rests on it.
TEST(KeyList, EveryButtonHasATooltip) {
  Dialog dialog;
  GtkWidget* box = KeysBox(dialog);
  g_object_ref_sink(box);
  EXPECT_NE(TooltipOf(dialog.colorButton), "");
  EXPECT_NE(TooltipOf(dialog.addKey), "");
  EXPECT_NE(TooltipOf(dialog.removeKey), "");
  gtk_widget_destroy(box);
  g_object_unref(box);
}

}  // namespace
}  // namespace keyfade::gimp

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  keyfade::test::XDisplay display;
  if (!display.available()) {
    std::fprintf(stderr, "no virtual display: %s\n", qPrintable(display.serverReport()));
    return 1;
  }
  qputenv("DISPLAY", display.name().toLocal8Bit());
  gtk_init(&argc, &argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
