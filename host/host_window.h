#pragma once
// The host's main window: the image in a scroll area; File (Open, Open Recent, Save, Save
// As, Quit), Edit (Undo, Redo, Invert alpha), Filter (the keyfade filter, started as a
// process of its own), View (zoom, the alpha mask, the selection outline, reapplying the
// panel's look) and Help. Each filter run that changed the image is one step of the undo
// history; unsaved changes are asked about before anything lets them go.

#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QUrl>
#include <cstdint>
#include <memory>
#include <optional>

#include "host/edit_history.h"
#include "host/image_file.h"
#include "host/window_prompts.h"

class QMenu;
class QProgressBar;
class QTimer;

namespace keyfade {

class HeldPanel;
class HostDocument;
class ImageView;
class SaveJob;

class HostWindow : public QMainWindow {
  Q_OBJECT
 public:
  inline static const QString kFilterName = QStringLiteral("Color key to alpha");

  HostWindow(HostDocument& document, HeldPanel& panel, QWidget* parent = nullptr);

  ImageView& view() { return *view_; }
  const EditHistory& history() const { return history_; }
  // Replaces the dialogs (for tests).
  void SetPrompts(WindowPrompts prompts) { prompts_ = std::move(prompts); }
  // How much the undo history may keep; the default is a quarter of physical memory.
  void SetHistoryBudget(std::uint64_t bytes);

  // Opens `path` without asking; returns the reason on failure and leaves the image as it was.
  std::optional<QString> OpenFile(const QString& path);
  // Reads `path`, and only once it is known to open asks about unsaved changes and takes
  // it (File → Open, Open Recent, a drop, a file another start handed over); a failure is
  // shown and changes nothing. True once opened.
  bool OpenAsked(const QString& path);
  // Brings the window to the front (another start of the program asked for it).
  void Raise();
  // Says, in a box over the window that does not block, which files were not opened: the
  // host holds one image at a time.
  void ShowFilesNotOpened(const QString& opened, const QStringList& notOpened);
  // A drop of files: the first opens (as OpenAsked, once the drop has returned). False when
  // it names no local file.
  bool Drop(const QList<QUrl>& urls);
  // Save: to the current file when its format holds what the image has, else as Save As.
  bool Save();
  // Writes the image to `path` in the format its extension names (.png when none), asking
  // first when that format drops alpha. True once written; a failure is shown. The writing
  // runs on a thread of its own while the window goes on (busy cursor, a progress bar, the
  // menus greyed); this returns once it has ended.
  bool SaveTo(const QString& path);
  bool saving() const { return saveJob_ != nullptr; }
  // Runs the event loop until the save under way (if any) has ended.
  void WaitForSave();
  // Whether what is unsaved may go: asks "Save changes?" (and, with a filter attached,
  // whether to end it). True to go on.
  bool MayLetGo();
  void Undo();
  void Redo();
  void InvertAlpha();
  // The largest zoom, at most 1, that shows the whole image in `space`.
  void FitZoomTo(const QSize& space);
  void FitToWindow();          // as View → Fit to Window
  QString StatusNote() const;  // the last note in the status bar

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  void ChooseAndOpen();
  bool ChooseAndSave(const ImageState& state);
  bool SaveStateTo(const ImageState& state, const QString& path);
  bool SaveState(const ImageState& state);
  void StartFilter();
  void FilterAttached(bool busy);
  void Adopt(LoadedImage loaded, const QString& path);
  void ShowSaveProgress();
  void RecordStep(const QString& name, ImageState before);
  void UpdateActions();
  void UpdateTitle();
  void UpdateStatus();
  void UpdateRecent();
  void AddRecent(const QString& path);
  void ShowAbout();
  void Note(const QString& text);
  void ShowError(const QString& title, const QString& text, const QString& details = QString());

  HostDocument& document_;
  HeldPanel& panel_;
  ImageView* view_;
  WindowPrompts prompts_;
  EditHistory history_;
  std::optional<ImageState> filterStart_;  // the planes when the filter attached
  QAction* open_ = nullptr;
  QMenu* recent_ = nullptr;
  QAction* save_ = nullptr;
  QAction* saveAs_ = nullptr;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  QAction* invert_ = nullptr;
  QAction* filter_ = nullptr;
  QAction* filterMenu_ = nullptr;
  QAction* editMenu_ = nullptr;
  QAction* reapplyLook_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QTimer* progressTimer_ = nullptr;
  std::shared_ptr<SaveJob> saveJob_;  // the save under way
  QString note_;
};

}  // namespace keyfade
