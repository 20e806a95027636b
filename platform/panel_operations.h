#pragma once
// The panel's public operations, as the host reaches them over the bus.
// A failure is thrown as Failure and returned to the caller.

class QObject;

namespace keyfade {

class PanelOperations {
 public:
  virtual ~PanelOperations() = default;
  // Loads the panel on the first call (runs its opening), shows it; later calls raise it.
  virtual void Show() = 0;
  virtual void DoChange() = 0;
  // `surface` and `window` are windows of the filter's process, resolved from an ObjectRef.
  virtual void Draw_Pattern(QObject* surface) = 0;
  virtual void doscale() = 0;
  virtual void Check1_Click() = 0;
  virtual void HProp1_Change() = 0;
  virtual void HProp2_Change() = 0;
  virtual void HProp3_Change() = 0;
  virtual void HProp4_Change() = 0;
  virtual void Picture1_Paint() = 0;
  virtual void PrefsCallback(QObject* window) = 0;
};

}  // namespace keyfade
