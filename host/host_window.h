#pragma once
// The host's main window: the image in a scroll area; File (Open, Open Recent, Save, Save
// As, Quit), Edit (Undo, Redo, Invert alpha), Filter (the keyfade filter, started as a
// process of its own), View (zoom, the alpha mask, the selection outline, reapplying the
// panel's look) and Help. Each filter run that changed the image, and each change another
// peer made over the bus, is one step of the undo history; unsaved changes are asked about
// before anything lets them go. Nothing here runs an event loop of its own: saving and
// reading run on threads, questions are answered later, and requests wait their turn.

#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QUrl>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "host/edit_history.h"
#include "host/image_file.h"
#include "host/save_format.h"
#include "host/window_prompts.h"

class QMenu;
class QProgressBar;
class QTimer;

namespace keyfade {

class HeldPanel;
class HostDocument;
class ImageView;
class LoadJob;
class SaveJob;

class HostWindow : public QMainWindow {
  Q_OBJECT
 public:
  inline static const QString kFilterName = QStringLiteral("Color key to alpha");

  HostWindow(HostDocument& document, HeldPanel& panel, QWidget* parent = nullptr);
  ~HostWindow() override;

  ImageView& view() { return *view_; }
  const EditHistory& history() const { return history_; }
  // Replaces the dialogs (for tests).
  void SetPrompts(WindowPrompts prompts) { prompts_ = std::move(prompts); }
  // How much the undo history may keep; the default is a quarter of physical memory.
  void SetHistoryBudget(std::uint64_t bytes);
  // Runs on each save's thread before it writes (tests hold a save there).
  void SetSaveHook(std::function<void()> beforeWriting) { saveHook_ = std::move(beforeWriting); }

  // Opens `path` at once, without asking (the file given at start-up, before the event loop
  // runs); returns the reason on failure and leaves the image as it was. Only while idle().
  std::optional<QString> OpenFile(const QString& path);

  // The requests below wait in one queue while another is under way (a save, a file being
  // read, a question), and run in turn; a newer open replaces one that waits, and an open
  // whose file was read after a newer one asked to open is dropped: the latest open wins.
  //
  // Opens `path` (File → Open, Open Recent, a drop, a file another start handed over): the
  // file is read on a thread first, and only once it is known to open is anything asked about
  // unsaved changes; a failure is shown and changes nothing. `notOpened`, files handed over
  // with it, are named once it has opened.
  void RequestOpen(const QString& path, const QStringList& notOpened = {});
  // Save: to the current file when its format holds what the image has, else as Save As.
  void Save();
  // Save As `path` (as if chosen in the dialog), in the format its extension names (.png when
  // none), asking first when that format drops alpha. The writing runs on a thread of its own
  // while the window goes on (busy cursor, a progress bar, the menus greyed); its end marks
  // saved exactly the image and the state it wrote.
  void SaveTo(const QString& path);
  // Closing (the window's close button, File → Quit) asks about unsaved changes in its turn.

  bool saving() const { return saveJob_ != nullptr; }
  // Nothing is under way and nothing waits.
  bool idle() const { return !working_ && queue_.empty(); }
  // Brings the window to the front (another start of the program asked for it).
  void Raise();
  // Says, in a box over the window that does not block, which files were not opened: the
  // host holds one image at a time.
  void ShowFilesNotOpened(const QString& opened, const QStringList& notOpened);
  // A drop of files: the first opens (as RequestOpen, once the drop has returned). False when
  // it names no local file.
  bool Drop(const QList<QUrl>& urls);
  // Says, in a box that does not block, why the file given at start-up did not open.
  void ShowOpenFailure(const QString& reason);
  void Undo();
  void Redo();
  void InvertAlpha();
  // The largest zoom, at most 1, that shows the whole image in `space`.
  void FitZoomTo(const QSize& space);
  void FitToWindow();  // as View → Fit to Window
  // Sizes the window to the image within the screen it is on, at the zoom that fits.
  void SizeToImage();
  QString StatusNote() const;  // the last note in the status bar

 signals:
  // The queue has run empty (tests wait for it).
  void settled();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Request {
    enum class Kind { Open, Close, Save, SaveAs };
    Kind kind;
    QString path;  // Open: the file; SaveAs: the path chosen
    QStringList notOpened;
  };
  using Done = std::function<void(bool)>;

  void BuildMenus();
  void Enqueue(Request request);
  void Pump();
  void Finish();
  bool NewerOpenWaits() const;
  void StartOpen(const Request& request);
  void OpenRead(const Request& request);
  void StartClose();
  // Whether what is unsaved may go before `purpose`: asks "End the filter?" when one is
  // attached and "Save changes?" when something is unsaved; `done(true)` to go on.
  void LetGo(const QString& purpose, Done done);
  void ChooseAndOpen();
  void ChooseAndSave(const ImageState& state, const QString& chosen, Done done);
  void SaveState(const ImageState& state, Done done);
  void SaveStateTo(const ImageState& state, const QString& chosen, Done done);
  void StartSave(const ImageState& state, const QString& path, const SaveFormat& format,
                 bool marksSaved, Done done);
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
  std::shared_ptr<LoadJob> loadJob_;  // the file being read
  std::function<void()> saveHook_;
  std::deque<Request> queue_;
  bool working_ = false;       // a request is under way
  bool closeAllowed_ = false;  // the next close goes through: it was asked about
  // A state whose changes the person chose to let go (Discard): not asked about again.
  std::optional<std::uint64_t> letGo_;
  QString note_;
};

}  // namespace keyfade
