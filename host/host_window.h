#pragma once
// The host's main window: the image in a scroll area, File (Open, Save As, Quit), Filter
// (the keyfade filter, started as a process of its own) and View (zoom, the alpha mask,
// reapplying the panel's look).

#include <QLabel>
#include <QMainWindow>
#include <optional>

namespace keyfade {

class HeldPanel;
class HostDocument;
class ImageView;

class HostWindow : public QMainWindow {
  Q_OBJECT
 public:
  HostWindow(HostDocument& document, HeldPanel& panel, QWidget* parent = nullptr);

  ImageView& view() { return *view_; }
  // Each returns the reason on failure and leaves the image as it was.
  std::optional<QString> OpenFile(const QString& path);
  std::optional<QString> SaveAs(const QString& path);
  // The largest power-of-two zoom, at most 1, that shows the whole image in `space`.
  void FitZoomTo(const QSize& space);

 private:
  void BuildMenus();
  void ChooseAndOpen();
  void ChooseAndSave();
  void StartFilter();
  void UpdateActions();
  void UpdateTitle();
  void UpdateStatus();
  void FitToWindow();

  HostDocument& document_;
  HeldPanel& panel_;
  ImageView* view_;
  QAction* open_ = nullptr;
  QAction* saveAs_ = nullptr;
  QAction* filter_ = nullptr;
  QAction* filterMenu_ = nullptr;
  QAction* reapplyLook_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace keyfade
