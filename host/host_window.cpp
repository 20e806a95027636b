/*
 * Runs the main window around one shared document: menu entries, drops and prompts end in calls
 * that load, save, edit or undo the image, and the document's and panel's signals bring the title,
 * status line and menus up to date. Two states lock the window, a busy panel and a save under way;
 * UpdateActions turns both into greyed entries, and the public editing methods test the panel
 * again. Opening goes through Adopt and writing through SaveStateTo. Saving takes an ImageState
 * rather than the live document, so that the image from before a filter run can be written while
 * the filter shows its preview.
 */
#include "host/host_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "host/held_panel.h"
#include "host/host_document.h"
#include "host/host_settings.h"
#include "host/image_file.h"
#include "host/image_view.h"
#include "host/save_format.h"
#include "host/save_job.h"
#include "host/spawn_detached.h"
#include "platform/memory_budget.h"

namespace keyfade {
namespace {

constexpr int kNoteMs = 10000;
constexpr int kProgressMs = 100;  // how often the save's progress bar moves

// "cannot read x: no such file" as a sentence of a dialog.
QString Sentence(QString text) {
  // The empty check keeps text[0] from indexing an empty string. "cannot read x" becomes "Cannot
  // read x."; a text that already ends in a full stop gets no second one.
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  if (!text.endsWith('.')) text += '.';
  return text;
}

QString DisplayName(const QString& path) {
  return path.isEmpty() ? QObject::tr("Untitled") : QFileInfo(path).fileName();
}

}  // namespace

// The order of the body matters. The outline preference goes to the view before BuildMenus, which
// copies it into the menu's check mark, and status_ must exist before UpdateActions, which ends by
// writing to it.
HostWindow::HostWindow(HostDocument& document, HeldPanel& panel, QWidget* parent)
    : QMainWindow(parent),
      document_(document),
      panel_(panel),
      view_(new ImageView(document)),
      prompts_(WindowPrompts::Dialogs(this)),
      history_(EditHistory::DefaultBudgetBytes()) {
  auto* scroll = new QScrollArea;
  scroll->setBackgroundRole(QPalette::Dark);
  scroll->setAlignment(Qt::AlignCenter);
  // The scroll area takes ownership of the view, and the window that of the scroll area, so
  // neither is deleted by hand. FitToWindow casts the central widget back to QScrollArea, so this
  // has to stay the central widget's type.
  scroll->setWidget(view_);
  setCentralWidget(scroll);
  setAcceptDrops(true);
  view_->SetOutlineEnabled(OutlineShownPreference());
  BuildMenus();
  status_ = new QLabel;
  statusBar()->addPermanentWidget(status_);  // at the right: notes show at the left
  progress_ = new QProgressBar;
  progress_->setMaximumWidth(200);
  progress_->setTextVisible(false);
  progress_->hide();
  statusBar()->addPermanentWidget(progress_);
  // Idle until SaveStateTo starts it; the handler of the job's finished signal stops it again.
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressMs);
  connect(progressTimer_, &QTimer::timeout, this, &HostWindow::ShowSaveProgress);
  connect(&document_, &HostDocument::imageReplaced, this, [this] {
    UpdateTitle();
    UpdateActions();
  });
  connect(&document_, &HostDocument::modifiedChanged, this, &HostWindow::UpdateTitle);
  connect(&panel_, &HeldPanel::busyChanged, this, &HostWindow::FilterAttached);
  connect(view_, &ImageView::zoomChanged, this, &HostWindow::UpdateStatus);
  UpdateTitle();
  UpdateActions();
}

// Replaces the whole history, so steps recorded before the call are gone.
void HostWindow::SetHistoryBudget(std::uint64_t bytes) { history_ = EditHistory(bytes); }

void HostWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  open_ = file->addAction(tr("&Open\u2026"), this, &HostWindow::ChooseAndOpen);
  open_->setShortcut(QKeySequence::Open);
  recent_ = file->addMenu(tr("Open &Recent"));
  // Has to follow the creation of recent_, which it fills.
  UpdateRecent();
  save_ = file->addAction(tr("&Save"), this, &HostWindow::Save);
  save_->setShortcut(QKeySequence::Save);
  // The state is taken when the entry is chosen, not when the menu is built. Save As goes straight
  // to the file prompt, where Save first tries the current path.
  saveAs_ =
      file->addAction(tr("Save &As\u2026"), this, [this] { ChooseAndSave(document_.State()); });
  saveAs_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  file->addSeparator();
  QAction* quit = file->addAction(tr("&Quit"), this, &QWidget::close);
  quit->setShortcut(QKeySequence::Quit);

  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  // The menu's own action is kept so that UpdateActions can grey the whole menu in the menu bar,
  // not just its entries.
  editMenu_ = edit->menuAction();
  undo_ = edit->addAction(tr("&Undo"), this, &HostWindow::Undo);
  undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  redo_ = edit->addAction(tr("&Redo"), this, &HostWindow::Redo);
  redo_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  edit->addSeparator();
  invert_ = edit->addAction(tr("&Invert alpha"), this, &HostWindow::InvertAlpha);
  invert_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));

  QMenu* filter = menuBar()->addMenu(tr("Fi&lter"));
  filterMenu_ = filter->menuAction();
  filter_ =
      filter->addAction(kFilterName + QStringLiteral("\u2026"), this, &HostWindow::StartFilter);

  QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
  QAction* zoomIn = viewMenu->addAction(tr("Zoom &In"), view_, &ImageView::ZoomIn);
  // Ctrl+= too: on most keyboards + needs Shift.
  zoomIn->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  QAction* zoomOut = viewMenu->addAction(tr("Zoom &Out"), view_, &ImageView::ZoomOut);
  zoomOut->setShortcut(QKeySequence::ZoomOut);
  QAction* actual = viewMenu->addAction(tr("&Actual Size"), this, [this] { view_->SetZoom(1); });
  actual->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  QAction* fit = viewMenu->addAction(tr("&Fit to Window"), this, &HostWindow::FitToWindow);
  fit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_9));
  viewMenu->addSeparator();
  QAction* mask = viewMenu->addAction(QStringLiteral("Show alpha as mask"));
  mask->setCheckable(true);
  mask->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  connect(mask, &QAction::toggled, view_, &ImageView::SetMaskShown);
  QAction* outline = viewMenu->addAction(tr("Show selection outline"));
  outline->setCheckable(true);
  // Set before toggled is connected, so that showing the stored value does not write the
  // preference back.
  outline->setChecked(view_->outlineEnabled());
  connect(outline, &QAction::toggled, this, [this](bool shown) {
    view_->SetOutlineEnabled(shown);
    SetOutlineShownPreference(shown);
  });
  reapplyLook_ =
      viewMenu->addAction(QStringLiteral("Reapply look"), &panel_, &HeldPanel::ReapplyLook);

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->addAction(tr("&About pimbrel-host"), this, &HostWindow::ShowAbout);
}

// The one place that decides which entries can be used. It reads the panel, the save job, the
// document and the history afresh and keeps no state, so it may be called at any time after the
// constructor has built the widgets, and must be called after a change to any of these.
void HostWindow::UpdateActions() {
  // A held panel works on this image: nothing may replace it, and one filter at a time.
  // While a save is under way, the image stays as it is until the file is written.
  const bool busy = panel_.busy() || saving();
  const bool image = !document_.image().empty();
  open_->setEnabled(!busy);
  recent_->setEnabled(!busy && !recent_->isEmpty());
  filterMenu_->setEnabled(!busy);
  // Under a filter the Edit menu still opens, with its entries greyed one by one below; only a
  // save greys the menu itself.
  editMenu_->setEnabled(!saving());
  filter_->setEnabled(!busy && image);
  // What the filter shows is a preview: saving and undoing wait until it has ended.
  save_->setEnabled(!busy && image);
  saveAs_->setEnabled(!busy && image);
  undo_->setEnabled(!busy && history_.CanUndo());
  redo_->setEnabled(!busy && history_.CanRedo());
  // The entry names the step it would act on, for example "Undo Invert alpha", and falls back to
  // the bare word when there is none.
  undo_->setText(history_.CanUndo() ? tr("&Undo %1").arg(history_.UndoName()) : tr("&Undo"));
  redo_->setText(history_.CanRedo() ? tr("&Redo %1").arg(history_.RedoName()) : tr("&Redo"));
  invert_->setEnabled(!busy && image);
  // The reverse of the other entries: it acts on the held panel, so it is usable only while there
  // is one.
  reapplyLook_->setEnabled(panel_.busy());
  UpdateStatus();
}

void HostWindow::UpdateStatus() {
  const HostImage& image = document_.image();
  QString text = image.empty() ? tr("No image")
                               : tr("%1 × %2 pixels, zoom %3")
                                     .arg(image.width())
                                     .arg(image.height())
                                     .arg(ImageView::ZoomText(view_->zoom()));
  if (panel_.busy()) text += tr(" — a filter is attached");
  status_->setText(text);
}

void HostWindow::UpdateTitle() {
  // Qt replaces the [*] with its modified mark when setWindowModified(true) is in force and hides
  // it otherwise, so the placeholder has to stay in the title.
  setWindowTitle(QStringLiteral("%1[*] \u2014 pimbrel-host").arg(DisplayName(document_.path())));
  setWindowModified(document_.modified());
}

void HostWindow::Note(const QString& text) {
  // Kept apart from the status bar, which drops the message after kNoteMs; StatusNote still
  // returns it then.
  note_ = text;
  statusBar()->showMessage(text, kNoteMs);
}

QString HostWindow::StatusNote() const { return note_; }

void HostWindow::ShowError(const QString& title, const QString& text, const QString& details) {
  // With no error prompt set, the message is dropped and the caller still returns its failure.
  if (prompts_.error) prompts_.error(title, text, details);
}

void HostWindow::UpdateRecent() {
  // The menu is rebuilt from the stored preference each time, so the store is the only list to
  // keep right.
  recent_->clear();
  const QStringList files = RecentFilesPreference();
  for (const QString& path : files) {
    recent_->addAction(
        QFileInfo(path).fileName() + QStringLiteral("  \u2014  ") + QFileInfo(path).path(), this,
        [this, path] { OpenAsked(path); });
  }
  // The same rule as in UpdateActions, needed here too because the list can change without a call
  // to that method.
  recent_->setEnabled(!files.isEmpty() && !panel_.busy() && !saving());
}

void HostWindow::AddRecent(const QString& path) {
  QStringList files = RecentFilesPreference();
  // Removing the path first moves a known file to the top instead of listing it twice: a, b, c
  // with b opened again becomes b, a, c. The match is on the exact string, so callers pass
  // absolute paths. SetRecentFilesPreference cuts the list to kRecentFiles.
  files.removeAll(path);
  files.prepend(path);
  SetRecentFilesPreference(files);
  UpdateRecent();
}

// Opening -----------------------------------------------------------------------------------

std::optional<QString> HostWindow::OpenFile(const QString& path) {
  if (panel_.busy()) return tr("A filter is working on the image; close it first.");
  WaitForSave();
  LoadedImage loaded = LoadImageFile(path);
  if (loaded.image.isNull()) return loaded.error;
  Adopt(std::move(loaded), path);
  return std::nullopt;
}

// Takes over an image that has already loaded. Callers have checked that no filter is attached
// and, where the user is to be asked, that the old image may go; nothing is asked here.
void HostWindow::Adopt(LoadedImage loaded, const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  document_.Replace(loaded.image, absolute);
  loaded.image = QImage();  // the document holds its own copy
  // The steps belong to the previous image, and undoing one would bring that picture back. Cleared
  // before UpdateActions so that Undo and Redo grey at once.
  history_.Clear();
  UpdateActions();
  // Needs the new image's size, so it comes after Replace.
  FitToWindow();
  AddRecent(absolute);
  // The status bar holds one note, so the more important one wins: a file with several frames and
  // more than 8 bits a channel reports only the frames.
  if (loaded.frames > 1) {
    Note(tr("The file holds %1 frames; only the first was opened.").arg(loaded.frames));
  } else if (loaded.precisionReduced) {
    Note(tr("The file has more than 8 bits a channel; it was opened at 8 bits."));
  } else {
    Note(tr("Opened %1.").arg(QFileInfo(path).fileName()));
  }
}

bool HostWindow::OpenAsked(const QString& path) {
  const QString title = tr("Open Image");
  const QString filterOpen =
      tr("A filter is working on the image. Close it before opening another image.");
  if (panel_.busy()) {
    ShowError(title, filterOpen);
    return false;
  }
  WaitForSave();
  // The file is read before anything is asked: a file that does not open changes nothing.
  LoadedImage loaded = LoadImageFile(path);
  if (loaded.image.isNull()) {
    ShowError(title, Sentence(loaded.error));
    return false;
  }
  // This may itself save the old image; a cancelled question or a failed save stops the opening.
  if (!MayLetGo()) return false;
  // The question may have let a filter attach meanwhile.
  if (panel_.busy()) {
    ShowError(title, filterOpen);
    return false;
  }
  Adopt(std::move(loaded), path);
  return true;
}

void HostWindow::Raise() {
  // showNormal is kept for a minimized window, because it would also take a maximized one out of
  // that state.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void HostWindow::ShowFilesNotOpened(const QString& opened, const QStringList& notOpened) {
  QStringList names;
  for (const QString& file : notOpened) names << QFileInfo(file).fileName();
  const QString text = tr("Opened: %1\nNot opened: %2")
                           .arg(QFileInfo(opened).fileName(), names.join(QStringLiteral(", ")));
  // Once the window is on the screen, so that the box is placed over it.
  QTimer::singleShot(0, this, [this, text] {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("pimbrel-host"),
                                tr("The host holds one image at a time."), QMessageBox::Ok, this);
    box->setInformativeText(text);
    // The box outlives this function and frees itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    // Moved after show, once the box has its size. A window of 800 by 600 at (100, 100) has its
    // centre at (499, 399); a box of 300 by 100 has its own at (149, 49), so its corner goes to
    // (350, 350).
    box->move(geometry().center() - box->rect().center());
  });
}

void HostWindow::ChooseAndOpen() {
  if (!prompts_.chooseOpenPath) return;
  const QString path = prompts_.chooseOpenPath(QFileInfo(document_.path()).path());
  // An empty path means that the prompt was cancelled.
  if (!path.isEmpty()) OpenAsked(path);
}

void HostWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // The same test as in Drop: only the first URL counts, so a drop accepted here is not turned
  // down there.
  if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void HostWindow::dropEvent(QDropEvent* event) {
  if (Drop(event->mimeData()->urls())) event->acceptProposedAction();
}

bool HostWindow::Drop(const QList<QUrl>& urls) {
  // The result only says that the drop was taken; whether the file opens is known later, in
  // OpenAsked.
  if (urls.isEmpty() || !urls.first().isLocalFile()) return false;
  const QString path = urls.first().toLocalFile();
  // Out of the drop's own handling: the drag source waits for it to return.
  QMetaObject::invokeMethod(
      this, [this, path] { OpenAsked(path); }, Qt::QueuedConnection);
  return true;
}

// Saving ------------------------------------------------------------------------------------

bool HostWindow::Save() { return SaveState(document_.State()); }

bool HostWindow::SaveTo(const QString& path) { return SaveStateTo(document_.State(), path); }

bool HostWindow::SaveState(const ImageState& state) {
  if (state.image.empty()) return false;
  const QString path = document_.path();
  const auto format = SaveFormatFor(path);
  // Writes over the current file only if nothing is lost: a .png is written directly, while a .jpg
  // is only when the image is fully opaque. Otherwise the user chooses a new name.
  if (!path.isEmpty() && format && (format->keepsAlpha || state.image.AlphaOpaque())) {
    return SaveStateTo(state, path);
  }
  return ChooseAndSave(state);
}

bool HostWindow::ChooseAndSave(const ImageState& state) {
  if (state.image.empty() || !prompts_.chooseSavePath) return false;
  QString suggestion = document_.path();
  const auto format = SaveFormatFor(suggestion);
  if (suggestion.isEmpty())
    suggestion = tr("untitled.png");
  else if (!format || (!format->keepsAlpha && !state.image.AlphaOpaque())) {
    // Keeps the folder and base name but offers a format that holds transparency: photo.v2.jpg
    // becomes photo.v2.png, since completeBaseName drops only the last extension.
    suggestion =
        QFileInfo(suggestion).path() + '/' + QFileInfo(suggestion).completeBaseName() + ".png";
  }
  const QString path = prompts_.chooseSavePath(suggestion);
  if (path.isEmpty()) return false;
  return SaveStateTo(state, path);
}

// Every save ends up here. It checks the format, asks about lost transparency, runs the job and
// only then updates the document. The call returns after the writing has ended, but events are
// handled meanwhile, so the menus have to be locked before the wait.
bool HostWindow::SaveStateTo(const ImageState& state, const QString& chosen) {
  const QString title = tr("Save Image");
  if (state.image.empty()) return false;
  const QString path = WithDefaultExtension(chosen);
  const auto format = SaveFormatFor(path);
  if (!format) {
    ShowError(
        title,
        tr("\u201c%1\u201d cannot be saved: its extension names no format this program writes. "
           "Use .png, .webp or .tif to keep transparency, or .jpg or .bmp for an opaque image.")
            .arg(QFileInfo(path).fileName()));
    return false;
  }
  const bool opaque = state.image.AlphaOpaque();
  if (!format->keepsAlpha && !opaque) {
    // Without a confirm prompt the answer counts as no, so transparency is not dropped unasked.
    if (!prompts_.confirm ||
        !prompts_.confirm(
            tr("Save as %1?").arg(format->name),
            tr("%1 keeps no transparency: \u201c%2\u201d will be saved opaque, and what is "
               "transparent now shows the colour under it. Save it as PNG, WebP or TIFF to keep "
               "transparency.")
                .arg(format->name, QFileInfo(path).fileName()),
            tr("Save Opaque"))) {
      return false;
    }
  }
  // One save at a time: a second one waits for the first.
  WaitForSave();
  // The local pointer keeps the job alive after the finished handler has reset saveJob_; the error
  // is read from it further down.
  auto job = std::make_shared<SaveJob>(state.image.image(), path, *format);
  // From here saving() is true, which the UpdateActions and UpdateRecent calls below rely on to
  // grey the entries.
  saveJob_ = job;
  connect(job.get(), &SaveJob::finished, this, [this] {
    // Reset first, so that saving() is already false when the two updates below enable the entries
    // again.
    saveJob_.reset();
    progressTimer_->stop();
    progress_->hide();
    // Override cursors form a stack, so this has to pair with the one setOverrideCursor call of
    // the same save.
    QApplication::restoreOverrideCursor();
    UpdateActions();
    UpdateRecent();
  });
  // A range of 0 to 0 makes Qt show a bar without a percentage, used for the webp writer. For the
  // others the maximum is the row count, at least 1 so that it does not turn into that case.
  progress_->setRange(0, format->writer == "webp" ? 0 : std::max(1, job->rows()));
  progress_->setValue(0);
  progress_->show();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // Shown without a timeout, so it stays until clearMessage after the wait.
  statusBar()->showMessage(tr("Saving %1…").arg(QFileInfo(path).fileName()));
  UpdateActions();
  UpdateRecent();
  job->Start();
  progressTimer_->start();
  job->Wait();
  statusBar()->clearMessage();
  // On failure the document is left as it was: neither its saved mark nor the recent list changes.
  if (const auto& error = job->error()) {
    ShowError(title, Sentence(*error));
    return false;
  }
  const QString absolute = QFileInfo(path).absoluteFilePath();
  // A file without the image's transparency is a copy: the image itself stays unsaved.
  if (format->keepsAlpha || opaque) {
    // Marks the state that was written by its id, which is not the current one when MayLetGo saves
    // the image from before a filter run.
    document_.MarkSaved(state.id, absolute);
    Note(tr("Saved %1.").arg(QFileInfo(path).fileName()));
  } else {
    Note(tr("Saved an opaque copy as %1; the image's transparency is not saved.")
             .arg(QFileInfo(path).fileName()));
  }
  AddRecent(absolute);
  return true;
}

bool HostWindow::MayLetGo() {
  const bool filter = panel_.busy();
  if (filter && prompts_.confirm &&
      !prompts_.confirm(
          tr("End the filter?"),
          tr("A filter is working on the image. Going on ends it, and what it shows now "
             "is not kept."),
          tr("End the Filter"))) {
    return false;
  }
  // With a filter attached, what counts is the image as it was when the filter started.
  const ImageState state = filter && filterStart_ ? *filterStart_ : document_.State();
  // An empty image, or one whose state is already saved, needs no question.
  if (state.image.empty() || document_.IsSaved(state.id)) return true;
  // With no prompt set the answer is Cancel, so unsaved work is kept.
  switch (prompts_.saveChanges ? prompts_.saveChanges(DisplayName(document_.path()))
                               : SaveAnswer::Cancel) {
    case SaveAnswer::Save:
      // A save that fails or is cancelled returns false, and the image is not let go.
      return SaveState(state);
    case SaveAnswer::Discard:
      return true;
    case SaveAnswer::Cancel:
      break;
  }
  return false;
}

void HostWindow::WaitForSave() {
  // The copy holds the job while Wait handles events, because the finished handler resets saveJob_
  // in the meantime.
  if (const std::shared_ptr<SaveJob> job = saveJob_) job->Wait();
}

void HostWindow::ShowSaveProgress() {
  // Skipped when the maximum is 0, where a value would mean nothing.
  if (saveJob_ && progress_->maximum() > 0) progress_->setValue(saveJob_->rowsDone());
}

void HostWindow::closeEvent(QCloseEvent* event) {
  // A close (or Quit) during a save waits for the file to be written, then asks as ever.
  WaitForSave();
  // The filter ends by itself once this program has left the bus.
  if (MayLetGo())
    event->accept();
  else
    event->ignore();
}

// Editing -----------------------------------------------------------------------------------

void HostWindow::FilterAttached(bool busy) {
  // Called at both ends of a filter run. The start keeps the state, the end compares it with what
  // the filter left behind and records at most one undo step, however often the planes were
  // changed in between.
  if (busy) {
    filterStart_ = document_.State();
  } else if (filterStart_) {
    // Moved out and reset before anything else runs, so the finished run leaves no start state for
    // MayLetGo to pick up.
    ImageState start = std::move(*filterStart_);
    filterStart_.reset();
    if (SamePixels(start.image, document_.image()))
      document_.MarkAt(start.id);  // a Cancel: no step
    else
      RecordStep(kFilterName, std::move(start));
  }
  UpdateRecent();
  UpdateActions();
}

void HostWindow::RecordStep(const QString& name, ImageState before) {
  // Record returns how many old steps had to go to stay within the budget; the user is told, since
  // those can no longer be undone.
  const int dropped = history_.Record(name, std::move(before));
  if (dropped > 0) {
    Note(tr("The undo history is full: %n oldest step(s) can no longer be undone.", nullptr,
            dropped));
  }
  UpdateActions();
}

void HostWindow::Undo() {
  // Repeats the menu's condition because the method is public and can be called without the menu.
  if (panel_.busy() || !history_.CanUndo()) return;
  // Read before history_.Undo(), after which UndoName would name another step.
  const QString name = history_.UndoName();
  document_.SwapState(history_.Undo());
  document_.Refresh();
  Note(tr("Undid %1.").arg(name));
  UpdateActions();
}

void HostWindow::Redo() {
  if (panel_.busy() || !history_.CanRedo()) return;
  const QString name = history_.RedoName();
  document_.SwapState(history_.Redo());
  document_.Refresh();
  Note(tr("Redid %1.").arg(name));
  UpdateActions();
}

void HostWindow::InvertAlpha() {
  if (panel_.busy() || document_.image().empty()) return;
  // Captured before the planes change, so that the step holds the old alpha.
  ImageState before = document_.State();
  document_.image().InvertAlpha();
  document_.MarkChanged();
  document_.ShowAlpha();
  RecordStep(tr("Invert alpha"), std::move(before));
  document_.RebuildOutline();
  document_.Refresh();
  Note(tr("Inverted alpha."));
}

// The filter, the view, About ---------------------------------------------------------------

void HostWindow::StartFilter() {
  // Looked for only beside this program, not along PATH.
  const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/keyfade");
  const QFileInfo info(program);
  // Both tests are needed: a directory can carry the executable bit too.
  if (!info.isFile() || !info.isExecutable()) {
    ShowError(kFilterName, tr("The filter is not installed next to this program."), program);
    return;
  }
  // Success here only means that the process was started. The window locks later, when the panel
  // reports busy through FilterAttached.
  if (!SpawnDetached(program)) {
    ShowError(kFilterName, tr("The filter could not be started."), program);
  }
}

void HostWindow::FitZoomTo(const QSize& space) {
  const HostImage& image = document_.image();
  if (image.empty() || space.isEmpty()) return;
  // The tighter side decides: 4000 by 3000 in a space of 1000 by 600 gives the smaller of 0.25 and
  // 0.2, so 0.2. The 1.0 keeps small images from being enlarged.
  double zoom = std::min(
      {1.0, double(space.width()) / image.width(), double(space.height()) / image.height()});
  // At this floor a very large image may still not fit, and the scroll bars take over.
  zoom = std::max(zoom, ImageView::kMinZoom);
  // The view's size rounds up: step down until it fits.
  while (zoom > ImageView::kMinZoom) {
    const QSize shown = ViewSize(QSize(image.width(), image.height()), zoom);
    if (shown.width() <= space.width() && shown.height() <= space.height()) break;
    // Steps of a tenth of a percent lose hardly any size, and the shrinking zoom makes the loop
    // end at the minimum at the latest.
    zoom *= 0.999;
  }
  view_->SetZoom(zoom);
}

void HostWindow::FitToWindow() {
  auto* scroll = static_cast<QScrollArea*>(centralWidget());
  // The viewport's size as it would be without scroll bars, so that bars on the screen now do not
  // make the fit smaller.
  FitZoomTo(scroll->maximumViewportSize());
}

void HostWindow::ShowAbout() {
  // KEYFADE_VERSION has to be defined as a string literal, because QStringLiteral takes nothing
  // else.
  QMessageBox::about(
      this, tr("About pimbrel-host"),
      tr("<p><b>pimbrel-host</b> %1</p>"
         "<p>The reference host of the keyfade filter: an image window that the filter attaches to "
         "over the session bus.</p>"
         "<p>keyfade is free software under the MIT licence.</p>"
         "<p>The sample photo (a cup of coffee) is by Rachel Michetti, released under CC0, from "
         "scikit-image's sample data.</p>")
          .arg(QStringLiteral(KEYFADE_VERSION)));
}

}  // namespace keyfade
