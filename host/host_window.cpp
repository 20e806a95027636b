/*
 * Shows one image in a main window and carries out what the user asks of it: opening, saving,
 * editing, undoing, starting the filter and closing. Opens, saves and closes become requests in a
 * queue; Pump starts one and sets working_, and Finish clears it and schedules the next Pump, so
 * they run one at a time although file jobs and questions end later through callbacks. Edits act
 * on the document at once and leave the state before them in the undo history. While a panel is
 * attached the menus are held back, and the image from the filter's start is kept, to become one
 * undo step when the filter ends. Continuations of type Done carry the outcome from saves and
 * questions back to whoever asked.
 */
#include "host/host_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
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
#include <QScreen>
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
#include "host/load_job.h"
#include "host/save_format.h"
#include "host/save_job.h"
#include "host/spawn_detached.h"
#include "platform/memory_budget.h"

namespace keyfade {
namespace {

// How long a note stays in the status bar, in milliseconds.
constexpr int kNoteMs = 10000;
constexpr int kProgressMs = 100;  // how often the save's progress bar moves

// "cannot read x: no such file" as a sentence of a dialog.
QString Sentence(QString text) {
  // The check for empty text comes first because text[0] needs a character to exist. "cannot read
  // x" becomes "Cannot read x.", and an empty text becomes a lone full stop.
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  if (!text.endsWith('.')) text += '.';
  return text;
}

QString DisplayName(const QString& path) {
  return path.isEmpty() ? QObject::tr("Untitled") : QFileInfo(path).fileName();
}

}  // namespace

// The order in the body matters. The view exists before the menus, whose actions connect to it,
// and the status label exists before UpdateActions, which ends by writing to it.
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
  scroll->setWidget(view_);
  setCentralWidget(scroll);
  setAcceptDrops(true);
  // Set before BuildMenus, which takes the check mark of "Show selection outline" from the view.
  view_->SetOutlineEnabled(OutlineShownPreference());
  BuildMenus();
  status_ = new QLabel;
  statusBar()->addPermanentWidget(status_);  // at the right: notes show at the left
  progress_ = new QProgressBar;
  progress_->setMaximumWidth(200);
  progress_->setTextVisible(false);
  progress_->hide();
  statusBar()->addPermanentWidget(progress_);
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressMs);
  connect(progressTimer_, &QTimer::timeout, this, &HostWindow::ShowSaveProgress);
  connect(&document_, &HostDocument::imageReplaced, this, [this] {
    UpdateTitle();
    UpdateActions();
  });
  connect(&document_, &HostDocument::modifiedChanged, this, &HostWindow::UpdateTitle);
  connect(&panel_, &HeldPanel::busyChanged, this, &HostWindow::FilterAttached);
  // The earlier state arrives by reference and is moved into the history, so the signal's sender
  // must not count on it afterwards.
  connect(&document_, &HostDocument::changedFromOutside, this, [this](ImageState& before) {
    RecordStep(tr("Change by another program"), std::move(before));
    Note(tr("Another program changed the image."));
  });
  connect(view_, &ImageView::zoomChanged, this, &HostWindow::UpdateStatus);
  UpdateTitle();
  UpdateActions();
}

HostWindow::~HostWindow() = default;

// Assigns a fresh history, so steps recorded until now are gone. It belongs before the first edit.
void HostWindow::SetHistoryBudget(std::uint64_t bytes) { history_ = EditHistory(bytes); }

void HostWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  open_ = file->addAction(tr("&Open\u2026"), this, &HostWindow::ChooseAndOpen);
  open_->setShortcut(QKeySequence::Open);
  recent_ = file->addMenu(tr("Open &Recent"));
  // Runs while the constructor is still building the window, so UpdateRecent may use the submenu
  // but not the status widgets, which do not exist yet.
  UpdateRecent();
  save_ = file->addAction(tr("&Save"), this, &HostWindow::Save);
  save_->setShortcut(QKeySequence::Save);
  // An empty path in a SaveAs request means that ChooseAndSave asks for one; SaveTo queues the
  // same kind with the path filled in.
  saveAs_ = file->addAction(tr("Save &As\u2026"), this, [this] {
    Enqueue({Request::Kind::SaveAs, QString(), {}});
  });
  saveAs_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  file->addSeparator();
  QAction* quit = file->addAction(tr("&Quit"), this, &QWidget::close);
  quit->setShortcut(QKeySequence::Quit);

  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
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
  // The menu's own action is kept so that UpdateActions can grey out the whole menu at once.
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
  outline->setChecked(view_->outlineEnabled());
  // Connected after setChecked, so that restoring the stored choice does not write it back to the
  // preferences.
  connect(outline, &QAction::toggled, this, [this](bool shown) {
    view_->SetOutlineEnabled(shown);
    SetOutlineShownPreference(shown);
  });
  reapplyLook_ =
      viewMenu->addAction(QStringLiteral("Reapply look"), &panel_, &HeldPanel::ReapplyLook);

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->addAction(tr("&About pimbrel-host"), this, &HostWindow::ShowAbout);
}

// Derives the enabled state and the texts of the actions afresh from the panel, the queue, the
// document and the history. Call it after a change to any of these; nothing here is remembered
// between calls.
void HostWindow::UpdateActions() {
  // A held panel works on this image: nothing may replace it, and one filter at a time.
  // While a request is under way (a save, a file being read, a question), others wait.
  const bool busy = panel_.busy() || working_;
  const bool image = !document_.image().empty();
  open_->setEnabled(!busy);
  recent_->setEnabled(!busy && !recent_->isEmpty());
  filterMenu_->setEnabled(!busy);
  // Unlike the Filter menu, this one still opens while a filter is attached; its entries are then
  // disabled one by one through busy.
  editMenu_->setEnabled(!working_);
  filter_->setEnabled(!busy && image);
  // What the filter shows is a preview: saving and undoing wait until it has ended.
  save_->setEnabled(!busy && image);
  saveAs_->setEnabled(!busy && image);
  undo_->setEnabled(!busy && history_.CanUndo());
  redo_->setEnabled(!busy && history_.CanRedo());
  // The text carries the name of the step, so after an inversion the entry reads "Undo Invert
  // alpha". It falls back to the bare verb when there is no step to name.
  undo_->setText(history_.CanUndo() ? tr("&Undo %1").arg(history_.UndoName()) : tr("&Undo"));
  redo_->setText(history_.CanRedo() ? tr("&Redo %1").arg(history_.RedoName()) : tr("&Redo"));
  invert_->setEnabled(!busy && image);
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
  // Qt replaces the [*] with its mark for unsaved changes while setWindowModified is true, and
  // removes it otherwise.
  setWindowTitle(QStringLiteral("%1[*] \u2014 pimbrel-host").arg(DisplayName(document_.path())));
  setWindowModified(document_.modified());
}

// The text is also kept in note_, so StatusNote still returns it after the status bar has dropped
// the message.
void HostWindow::Note(const QString& text) {
  note_ = text;
  statusBar()->showMessage(text, kNoteMs);
}

QString HostWindow::StatusNote() const { return note_; }

// The prompts are callables that may be unset. Without an error prompt nothing is shown; an unset
// question elsewhere counts as a refusal, so nothing is discarded or overwritten for want of an
// answer.
void HostWindow::ShowError(const QString& title, const QString& text, const QString& details) {
  if (prompts_.error) prompts_.error(title, text, details);
}

// Rebuilds the submenu from the stored preference instead of patching it, so what it shows matches
// what the next start will read. Each entry holds its own copy of the path, as the list goes when
// this returns.
void HostWindow::UpdateRecent() {
  recent_->clear();
  const QStringList files = RecentFilesPreference();
  for (const QString& path : files) {
    recent_->addAction(
        QFileInfo(path).fileName() + QStringLiteral("  \u2014  ") + QFileInfo(path).path(), this,
        [this, path] { RequestOpen(path); });
  }
  recent_->setEnabled(!files.isEmpty() && !panel_.busy() && !working_);
}

// Removing the path before putting it in front keeps it single: with a, b, c stored, opening c
// gives c, a, b. The setter cuts the list to kRecentFiles, so an eleventh file pushes out the
// oldest.
void HostWindow::AddRecent(const QString& path) {
  QStringList files = RecentFilesPreference();
  files.removeAll(path);
  files.prepend(path);
  SetRecentFilesPreference(files);
  UpdateRecent();
}

// The queue ------------------------------------------------------------------------------

void HostWindow::Enqueue(Request request) {
  // The latest open wins: one that still waits gives way to the newer one.
  if (request.kind == Request::Kind::Open) {
    // Only waiting opens are removed; saves and closes keep their places and the new open goes to
    // the back. With "open a, save" waiting, a request for b leaves "save, open b". An open
    // already under way is not in the queue and checks NewerOpenWaits itself.
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [](const Request& r) { return r.kind == Request::Kind::Open; }),
                 queue_.end());
  }
  queue_.push_back(std::move(request));
  Pump();
}

// Starts the next request if none is running. It returns at once while working_ is set, since the
// Finish of the running request schedules another call. An empty queue is announced with settled.
void HostWindow::Pump() {
  if (working_) return;
  if (queue_.empty()) {
    emit settled();
    return;
  }
  // The request lives only until this function returns, while jobs and questions go on after that.
  // Handlers must copy what their callbacks need.
  const Request request = std::move(queue_.front());
  queue_.pop_front();
  // Set before the handler is called, because a handler may call Finish before it returns, for
  // example when there is no image to save.
  working_ = true;
  UpdateActions();
  UpdateRecent();
  // The queue goes on whether the save worked or not, so the result is ignored; a failure has been
  // shown by then.
  const Done finish = [this](bool) { Finish(); };
  switch (request.kind) {
    case Request::Kind::Open:
      return StartOpen(request);
    case Request::Kind::Close:
      return StartClose();
    case Request::Kind::Save:
      return SaveState(document_.State(), finish);
    case Request::Kind::SaveAs:
      return ChooseAndSave(document_.State(), request.path, finish);
  }
}

// Ends the running request. Each path through a handler has to come here once: without it working_
// stays set and the queue stands still.
void HostWindow::Finish() {
  working_ = false;
  // A Discard lets the changes go for the open that waits, and for nothing after it.
  if (!NewerOpenWaits()) letGo_.reset();
  UpdateActions();
  UpdateRecent();
  // The next request runs once this one has returned, from the event loop.
  QMetaObject::invokeMethod(this, &HostWindow::Pump, Qt::QueuedConnection);
}

bool HostWindow::NewerOpenWaits() const {
  return std::any_of(queue_.begin(), queue_.end(),
                     [](const Request& r) { return r.kind == Request::Kind::Open; });
}

// Opening -----------------------------------------------------------------------------------

std::optional<QString> HostWindow::OpenFile(const QString& path) {
  // Opens in one go, past the queue, and so refuses while a filter or a request is active. It asks
  // nothing about unsaved changes: a file that loads replaces the image. The result is the reason
  // for a failure, or nullopt on success.
  if (panel_.busy()) return tr("A filter is working on the image; close it first.");
  if (!idle()) return tr("Another request is under way.");
  LoadedImage loaded = LoadImageFile(path);
  if (loaded.image.isNull()) return loaded.error;
  Adopt(std::move(loaded), path);
  return std::nullopt;
}

void HostWindow::ShowOpenFailure(const QString& reason) {
  ShowError(tr("Open Image"), Sentence(reason));
}

void HostWindow::Adopt(LoadedImage loaded, const QString& path) {
  // Read before Replace, after which the document is no longer empty.
  const bool first = document_.image().empty();
  const QString absolute = QFileInfo(path).absoluteFilePath();
  document_.Replace(loaded.image, absolute);
  loaded.image = QImage();  // the document holds its own copy
  // The recorded steps belong to the image that has just gone, and so does a Discard given for it.
  // Clearing them changes what Undo and Redo offer, hence the UpdateActions that follows.
  history_.Clear();
  letGo_.reset();
  UpdateActions();
  // The first image after a start without one gets the window that a start with it gets.
  if (first && isVisible())
    SizeToImage();
  else
    FitToWindow();
  AddRecent(absolute);
  // One note is shown at most, and the lost frames come first: a file with several frames and more
  // than 8 bits a channel is reported for its frames only.
  if (loaded.frames > 1) {
    Note(tr("The file holds %1 frames; only the first was opened.").arg(loaded.frames));
  } else if (loaded.precisionReduced) {
    Note(tr("The file has more than 8 bits a channel; it was opened at 8 bits."));
  } else {
    Note(tr("Opened %1.").arg(QFileInfo(path).fileName()));
  }
}

void HostWindow::RequestOpen(const QString& path, const QStringList& notOpened) {
  Enqueue({Request::Kind::Open, path, notOpened});
}

void HostWindow::StartOpen(const Request& request) {
  // Tested here to spare a useless read, and again in OpenRead, since a filter can attach while
  // the file is being read or the question is open.
  if (panel_.busy()) {
    ShowError(tr("Open Image"),
              tr("A filter is working on the image. Close it before opening another image."));
    return Finish();
  }
  // The file is read before anything is asked: a file that does not open changes nothing.
  auto job = std::make_shared<LoadJob>(request.path);
  // This member keeps the job alive while it reads. The callback below takes its own copy of the
  // request, because the caller's goes when StartOpen returns.
  loadJob_ = job;
  connect(job.get(), &LoadJob::finished, this, [this, request] { OpenRead(request); });
  statusBar()->showMessage(tr("Opening %1…").arg(QFileInfo(request.path).fileName()));
  job->Start();
}

void HostWindow::OpenRead(const Request& request) {
  // Moving the pointer out empties loadJob_, so the member is free again; from here the local
  // pointer and the queued call below keep the job alive.
  const std::shared_ptr<LoadJob> job = std::move(loadJob_);
  statusBar()->clearMessage();
  const QString title = tr("Open Image");
  LoadedImage loaded = std::move(job->result());
  // The job goes once its signal has returned.
  QMetaObject::invokeMethod(
      this, [job] {}, Qt::QueuedConnection);
  if (loaded.image.isNull()) {
    ShowError(title, Sentence(loaded.error));
    return Finish();
  }
  // Asked before the question, so that the user is not bothered about a file that has been
  // overtaken, and again after it, as a newer open may be queued while the question is on the
  // screen.
  if (NewerOpenWaits()) return Finish();  // the latest open wins
  const QString name = QFileInfo(request.path).fileName();
  LetGo(tr("opening \u201c%1\u201d").arg(name), [this, request, loaded, title](bool goOn) {
    if (!goOn || NewerOpenWaits()) return Finish();
    // The question may have let a filter attach meanwhile.
    if (panel_.busy()) {
      ShowError(title,
                tr("A filter is working on the image. Close it before opening another image."));
      return Finish();
    }
    Adopt(loaded, request.path);
    if (!request.notOpened.isEmpty()) ShowFilesNotOpened(request.path, request.notOpened);
    Finish();
  });
}

void HostWindow::Raise() {
  if (isMinimized()) showNormal();
  show();
  raise();
  // Raising the window alone would put it in front of its own dialogs, so they are raised after
  // it.
  activateWindow();
  // A question that is open stays over the window, where it can be answered.
  for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
    if (!dialog->isVisible()) continue;
    dialog->raise();
    dialog->activateWindow();
  }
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
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal, so the notice does not hold up work on the image that was opened.
    box->setWindowModality(Qt::NonModal);
    box->show();
    // Centred after show(), when the box has been laid out and its size is known.
    box->move(geometry().center() - box->rect().center());
  });
}

void HostWindow::ChooseAndOpen() {
  if (!prompts_.chooseOpenPath) return;
  // The chooser starts in the folder of the current image. An empty path is a cancelled choice and
  // queues nothing.
  prompts_.chooseOpenPath(QFileInfo(document_.path()).path(), [this](const QString& path) {
    if (!path.isEmpty()) RequestOpen(path);
  });
}

void HostWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Looks at the first URL only, as Drop does, so that a drag accepted here is not turned down
  // when it is dropped.
  if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void HostWindow::dropEvent(QDropEvent* event) {
  if (Drop(event->mimeData()->urls())) event->acceptProposedAction();
}

bool HostWindow::Drop(const QList<QUrl>& urls) {
  // Only the first URL is opened. False leaves the drop unaccepted; true says that the open is
  // scheduled, not that it will succeed.
  if (urls.isEmpty() || !urls.first().isLocalFile()) return false;
  const QString path = urls.first().toLocalFile();
  // Out of the drop's own handling: the drag source waits for it to return.
  QMetaObject::invokeMethod(
      this, [this, path] { RequestOpen(path); }, Qt::QueuedConnection);
  return true;
}

// Closing -----------------------------------------------------------------------------------

void HostWindow::closeEvent(QCloseEvent* event) {
  // A close passes here twice. The first is ignored and queued as a request; once StartClose has
  // its consent it sets closeAllowed_ and closes again, and that second event is accepted.
  if (closeAllowed_) {
    event->accept();
    return;
  }
  // Asked about in its turn: after a save under way, whose end it then sees.
  event->ignore();
  Enqueue({Request::Kind::Close, QString(), {}});
}

void HostWindow::StartClose() {
  LetGo(tr("closing"), [this](bool goOn) {
    if (goOn) {
      // Nothing that waits runs any more; the filter ends by itself once this program has
      // left the bus.
      queue_.clear();
      // Set before the second close is scheduled, or closeEvent would queue a new request instead
      // of accepting it.
      closeAllowed_ = true;
      QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    // Runs after a refusal too, so that the window goes on serving requests. After consent the
    // queue is empty and Pump has nothing left to start.
    Finish();
  });
}

// Asks whether the current image may go, and calls done with true only if it may. An attached
// filter brings a first question about ending it; the one about unsaved changes follows. The
// filter is not ended here.
void HostWindow::LetGo(const QString& purpose, Done done) {
  // With a filter attached, what counts is the image as it was when the filter started.
  const auto current = [this] {
    // Called once for the question and again for the answer, because the document can change while
    // the dialog is open. What the filter shows is left out: a preview on a saved image raises no
    // question about saving.
    return panel_.busy() && filterStart_ ? *filterStart_ : document_.State();
  };
  const auto ask = [this, purpose, done, current] {
    const ImageState state = current();
    // No question for an empty image, for a state already saved, or for one the user has just
    // discarded. If the user discards for one open and a newer open is waiting, Finish keeps
    // letGo_, so the newer one goes through without asking again.
    if (state.image.empty() || document_.IsSaved(state.id) || letGo_ == state.id) return done(true);
    if (!prompts_.saveChanges) return done(false);
    prompts_.saveChanges(DisplayName(document_.path()), purpose,
                         [this, done, current](SaveAnswer answer) {
                           // The answer is about the image as it is now.
                           const ImageState now = current();
                           switch (answer) {
                             case SaveAnswer::Save:
                               // The save's own result goes to done, so a cancelled or failed save
                               // also stops the open or close that was waiting for it.
                               return SaveState(now, done);
                             case SaveAnswer::Discard:
                               // Remembers the state's id, not a plain yes, so an edit made
                               // afterwards is asked about again.
                               letGo_ = now.id;
                               return done(true);
                             case SaveAnswer::Cancel:
                               break;
                           }
                           done(false);
                         });
  };
  if (!panel_.busy()) return ask();
  if (!prompts_.confirm) return done(false);
  prompts_.confirm(tr("End the filter?"),
                   tr("A filter is working on the image. Going on ends it, and what it shows now "
                      "is not kept."),
                   tr("End the Filter"), [ask, done](bool yes) {
                     if (yes)
                       ask();
                     else
                       done(false);
                   });
}

// Saving ------------------------------------------------------------------------------------

void HostWindow::Save() { Enqueue({Request::Kind::Save, QString(), {}}); }

void HostWindow::SaveTo(const QString& path) { Enqueue({Request::Kind::SaveAs, path, {}}); }

// Writes to the document's own path only if its format can hold the image as it is. An opened JPEG
// that has since gained transparency goes to the chooser instead of losing it.
void HostWindow::SaveState(const ImageState& state, Done done) {
  if (state.image.empty()) return done(false);
  const QString path = document_.path();
  const auto format = SaveFormatFor(path);
  if (!path.isEmpty() && format && (format->keepsAlpha || state.image.AlphaOpaque())) {
    return SaveStateTo(state, path, std::move(done));
  }
  ChooseAndSave(state, QString(), std::move(done));
}

void HostWindow::ChooseAndSave(const ImageState& state, const QString& chosen, Done done) {
  if (state.image.empty()) return done(false);
  if (!chosen.isEmpty()) return SaveStateTo(state, chosen, std::move(done));
  if (!prompts_.chooseSavePath) return done(false);
  QString suggestion = document_.path();
  const auto format = SaveFormatFor(suggestion);
  if (suggestion.isEmpty())
    suggestion = tr("untitled.png");
  else if (!format || (!format->keepsAlpha && !state.image.AlphaOpaque())) {
    // Proposes a format that keeps the transparency, in the same folder: "/p/cup.v2.jpg" becomes
    // "/p/cup.v2.png", as completeBaseName drops only the last suffix.
    suggestion =
        QFileInfo(suggestion).path() + '/' + QFileInfo(suggestion).completeBaseName() + ".png";
  }
  // The state is captured by value, so the file gets the image as it was when the save began,
  // whatever happens while the chooser is open.
  prompts_.chooseSavePath(suggestion, [this, state, done](const QString& path) {
    if (path.isEmpty()) return done(false);
    SaveStateTo(state, path, done);
  });
}

void HostWindow::SaveStateTo(const ImageState& state, const QString& chosen, Done done) {
  const QString title = tr("Save Image");
  if (state.image.empty()) return done(false);
  // The path is completed before the format is looked up, so that the check, the messages and the
  // written file all go by the same name.
  const QString path = WithDefaultExtension(chosen);
  const auto format = SaveFormatFor(path);
  if (!format) {
    ShowError(
        title,
        tr("\u201c%1\u201d cannot be saved: its extension names no format this program writes. "
           "Use .png, .webp or .tif to keep transparency, or .jpg or .bmp for an opaque image.")
            .arg(QFileInfo(path).fileName()));
    return done(false);
  }
  const bool opaque = state.image.AlphaOpaque();
  // A file without the image's transparency is a copy: the image itself stays unsaved.
  const bool marksSaved = format->keepsAlpha || opaque;
  // Formats that keep alpha, and opaque images in any known format, need no question. The rest are
  // saved as a copy once the user agrees.
  if (marksSaved) return StartSave(state, path, *format, true, std::move(done));
  if (!prompts_.confirm) return done(false);
  prompts_.confirm(
      tr("Save as %1?").arg(format->name),
      tr("%1 keeps no transparency: \u201c%2\u201d will be saved opaque, and what is "
         "transparent now shows the colour under it. Save it as PNG, WebP or TIFF to keep "
         "transparency.")
          .arg(format->name, QFileInfo(path).fileName()),
      tr("Save Opaque"), [this, state, path, format = *format, done](bool yes) {
        if (!yes) return done(false);
        StartSave(state, path, format, false, done);
      });
}

void HostWindow::StartSave(const ImageState& state, const QString& path, const SaveFormat& format,
                           bool marksSaved, Done done) {
  auto job = std::make_shared<SaveJob>(state.image.image(), path, format);
  // Keeps the job alive while it writes and lets ShowSaveProgress read its row count; the finished
  // callback takes it out again.
  saveJob_ = job;
  // Taken now and compared at the end by MarkSaved, together with the state's id. If it returns
  // false, the file is written but the open image is not marked as saved.
  const std::uint64_t generation = document_.generation();
  connect(
      job.get(), &SaveJob::finished, this,
      [this, generation, id = state.id, path, marksSaved, done] {
        const std::shared_ptr<SaveJob> job = std::move(saveJob_);
        progressTimer_->stop();
        progress_->hide();
        // Qt stacks override cursors, so this one call has to match the one setOverrideCursor made
        // when the save started. It stands before the error check, so a failed save gives the
        // cursor back too.
        QApplication::restoreOverrideCursor();
        statusBar()->clearMessage();
        // The job goes once its signal has returned.
        QMetaObject::invokeMethod(
            this, [job] {}, Qt::QueuedConnection);
        if (const auto& error = job->error()) {
          ShowError(tr("Save Image"), Sentence(*error));
          return done(false);
        }
        const QString absolute = QFileInfo(path).absoluteFilePath();
        const QString name = QFileInfo(path).fileName();
        if (!marksSaved) {
          Note(tr("Saved an opaque copy as %1; the image's transparency is not saved.").arg(name));
        } else if (document_.MarkSaved(generation, id, absolute)) {
          Note(tr("Saved %1.").arg(name));
        } else {
          Note(tr("Saved %1 (the image that was open then).").arg(name));
        }
        AddRecent(absolute);
        done(true);
      });
  // A range of 0 to 0 makes QProgressBar show a moving busy bar, which is what the webp writer
  // gets. For the other writers max(1, rows) keeps an image without rows from switching to that by
  // accident.
  progress_->setRange(0, format.writer == "webp" ? 0 : std::max(1, job->rows()));
  progress_->setValue(0);
  progress_->show();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  statusBar()->showMessage(tr("Saving %1…").arg(QFileInfo(path).fileName()));
  UpdateActions();
  // The callback, the bar and the cursor are in place before the job starts, since the callback
  // undoes them when it ends.
  job->Start(saveHook_);
  progressTimer_->start();
}

void HostWindow::ShowSaveProgress() {
  // A maximum of 0 marks the busy bar, which has no value to move.
  if (saveJob_ && progress_->maximum() > 0) progress_->setValue(saveJob_->rowsDone());
}

// Editing -----------------------------------------------------------------------------------

void HostWindow::FilterAttached(bool busy) {
  if (busy) {
    // Kept for as long as the filter is attached: LetGo saves this state instead of the preview,
    // and the end of the filter measures the change against it.
    filterStart_ = document_.State();
  } else if (filterStart_) {
    // Moved out and reset first, so that nothing called below still sees a filter's start. However
    // many planes the filter wrote, the history gets at most one step.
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
  // Record returns how many old steps had to go to make room for this one; tr fills %n with that
  // number.
  const int dropped = history_.Record(name, std::move(before));
  if (dropped > 0) {
    Note(tr("The undo history is full: %n oldest step(s) can no longer be undone.", nullptr,
            dropped));
  }
  UpdateActions();
}

void HostWindow::Undo() {
  // The same conditions as in UpdateActions, tested again because this can be called without going
  // through the menu.
  if (panel_.busy() || working_ || !history_.CanUndo()) return;
  // The name is read before history_.Undo() moves the history on, after which UndoName() would
  // speak of another step.
  const QString name = history_.UndoName();
  document_.SwapState(history_.Undo());
  document_.Refresh();
  Note(tr("Undid %1.").arg(name));
  UpdateActions();
}

void HostWindow::Redo() {
  if (panel_.busy() || working_ || !history_.CanRedo()) return;
  const QString name = history_.RedoName();
  document_.SwapState(history_.Redo());
  document_.Refresh();
  Note(tr("Redid %1.").arg(name));
  UpdateActions();
}

void HostWindow::InvertAlpha() {
  if (panel_.busy() || working_ || document_.image().empty()) return;
  // Taken before the pixels change, as this is the state that Undo brings back.
  ImageState before = document_.State();
  document_.image().InvertAlpha();
  document_.MarkChanged();
  document_.ShowAlpha();
  RecordStep(tr("Invert alpha"), std::move(before));
  document_.RebuildOutline();
  // Refresh comes last, after the pixels, the history and the outline are up to date, because
  // those who listen for it read the document as it is then.
  document_.Refresh();
  Note(tr("Inverted alpha."));
}

// The filter, the view, About ---------------------------------------------------------------

void HostWindow::StartFilter() {
  // Only starts the program found beside this one; it does not attach anything. The filter reports
  // over the bus by itself, and busyChanged then leads to FilterAttached.
  const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/keyfade");
  const QFileInfo info(program);
  if (!info.isFile() || !info.isExecutable()) {
    ShowError(kFilterName, tr("The filter is not installed next to this program."), program);
    return;
  }
  if (!SpawnDetached(program)) {
    ShowError(kFilterName, tr("The filter could not be started."), program);
  }
}

void HostWindow::FitZoomTo(const QSize& space) {
  const HostImage& image = document_.image();
  if (image.empty() || space.isEmpty()) return;
  // The smaller ratio decides, and 1.0 keeps small images from being enlarged. An image of 4000 x
  // 3000 in a space of 1000 x 600 gives the least of 1, 0.25 and 0.2, so 0.2.
  double zoom = std::min(
      {1.0, double(space.width()) / image.width(), double(space.height()) / image.height()});
  zoom = std::max(zoom, ImageView::kMinZoom);
  // The view's size rounds up: step down until it fits.
  while (zoom > ImageView::kMinZoom) {
    const QSize shown = ViewSize(QSize(image.width(), image.height()), zoom);
    if (shown.width() <= space.width() && shown.height() <= space.height()) break;
    zoom *= 0.999;
  }
  view_->SetZoom(zoom);
}

void HostWindow::FitToWindow() {
  // The cast relies on the constructor having made a QScrollArea the central widget.
  // maximumViewportSize is the room without scroll bars, so bars that are showing now do not make
  // the result smaller.
  auto* scroll = static_cast<QScrollArea*>(centralWidget());
  FitZoomTo(scroll->maximumViewportSize());
}

void HostWindow::SizeToImage() {
  // The room the menus, the status bar and the frame take round the image.
  const QSize chrome(40, 80);
  const QSize space = screen()->availableGeometry().size() * 0.85;
  // The zoom is set before the resize, which reads the view's size. On a free screen area of 1920
  // x 1080 the space is 1632 x 918: an image of 600 x 400 stays at zoom 1 and gets a window of 640
  // x 480, while one of 100 x 100 gets the minimum of 480 x 360.
  FitZoomTo(space - chrome);
  resize((view_->size() + chrome).boundedTo(space).expandedTo(QSize(480, 360)));
  // Once the window has its size, the zoom that View → Fit to Window gives.
  QTimer::singleShot(0, this, &HostWindow::FitToWindow);
}

void HostWindow::ShowAbout() {
  auto* box = new QMessageBox(
      QMessageBox::Information, tr("About pimbrel-host"),
      tr("<p><b>pimbrel-host</b> %1</p>"
         "<p>The reference host of the keyfade filter: an image window that the filter attaches to "
         "over the session bus.</p>"
         "<p>keyfade is free software under the MIT licence.</p>"
         "<p>The sample photo (a cup of coffee) is by Rachel Michetti, released under CC0, from "
         "scikit-image's sample data.</p>")
          .arg(QStringLiteral(KEYFADE_VERSION)),
      QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  // open() returns at once, unlike exec(), so bus calls and running jobs are still served while
  // the box is up; it deletes itself when closed.
  box->open();
}

}  // namespace keyfade
