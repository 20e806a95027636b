#pragma once
// A panel for start-up tests: counts how often it was shown, does nothing else.

#include "platform/panel_operations.h"

namespace keyfade {

class StandInPanel final : public PanelOperations {
 public:
  int shown = 0;

  void Show() override { ++shown; }
  void DoChange() override {}
  void Draw_Pattern(QObject*) override {}
  void doscale() override {}
  void Check1_Click() override {}
  void HProp1_Change() override {}
  void HProp2_Change() override {}
  void HProp3_Change() override {}
  void HProp4_Change() override {}
  void Picture1_Paint() override {}
  void PrefsCallback(QObject*) override {}
};

}  // namespace keyfade
