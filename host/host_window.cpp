#include "host/host_window.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScrollArea>
#include <QStatusBar>
#include <cmath>

#include "host/held_panel.h"
#include "host/host_document.h"
#include "host/image_file.h"
#include "host/image_view.h"

namespace keyfade {

HostWindow::HostWindow(HostDocument& document, HeldPanel& panel, QWidget* parent)
    : QMainWindow(parent), document_(document), panel_(panel), view_(new ImageView(document)) {
  auto* scroll = new QScrollArea;
  scroll->setBackgroundRole(QPalette::Dark);
  scroll->setAlignment(Qt::AlignCenter);
  scroll->setWidget(view_);
  setCentralWidget(scroll);
  BuildMenus();
  status_ = new QLabel;
  statusBar()->addPermanentWidget(status_, 1);
  connect(&document_, &HostDocument::imageReplaced, this, [this] {
    UpdateTitle();
    UpdateActions();
  });
  connect(&panel_, &HeldPanel::busyChanged, this, &HostWindow::UpdateActions);
  connect(view_, &ImageView::zoomChanged, this, &HostWindow::UpdateStatus);
  UpdateTitle();
  UpdateActions();
}

void HostWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  open_ = file->addAction(tr("&Open\u2026"), this, &HostWindow::ChooseAndOpen);
  open_->setShortcut(QKeySequence::Open);
  saveAs_ = file->addAction(tr("Save &As\u2026"), this, &HostWindow::ChooseAndSave);
  saveAs_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  file->addSeparator();
  QAction* quit = file->addAction(tr("&Quit"), qApp, &QApplication::closeAllWindows);
  quit->setShortcut(QKeySequence::Quit);

  QMenu* filter = menuBar()->addMenu(tr("Fi&lter"));
  filterMenu_ = filter->menuAction();
  filter_ = filter->addAction(QStringLiteral("Color key to alpha\u2026"), this, &HostWindow::StartFilter);

  QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
  QAction* zoomIn = viewMenu->addAction(tr("Zoom &In"), this, [this] { view_->SetZoom(view_->zoom() * std::sqrt(2.0)); });
  zoomIn->setShortcut(QKeySequence::ZoomIn);
  QAction* zoomOut = viewMenu->addAction(tr("Zoom &Out"), this, [this] { view_->SetZoom(view_->zoom() / std::sqrt(2.0)); });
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
  reapplyLook_ = viewMenu->addAction(QStringLiteral("Reapply look"), &panel_, &HeldPanel::ReapplyLook);
}

void HostWindow::UpdateActions() {
  // A held panel works on this image: nothing may replace it, and one filter at a time.
  const bool busy = panel_.busy();
  open_->setEnabled(!busy);
  filterMenu_->setEnabled(!busy);
  filter_->setEnabled(!busy && !document_.image().empty());
  saveAs_->setEnabled(!document_.image().empty());
  reapplyLook_->setEnabled(busy);
  UpdateStatus();
}

void HostWindow::UpdateStatus() {
  const HostImage& image = document_.image();
  QString text = image.empty() ? tr("No image")
                               : tr("%1 × %2 pixels, zoom %3 %")
                                     .arg(image.width())
                                     .arg(image.height())
                                     .arg(view_->zoom() * 100, 0, 'g', 4);
  if (panel_.busy()) text += tr(" — a filter is attached");
  status_->setText(text);
}

void HostWindow::UpdateTitle() {
  const QString name = document_.path().isEmpty() ? tr("no image") : QFileInfo(document_.path()).fileName();
  setWindowTitle(QStringLiteral("%1 \u2014 pimbrel-host").arg(name));
}

std::optional<QString> HostWindow::OpenFile(const QString& path) {
  if (panel_.busy()) return tr("a filter is working on the image; close it first");
  LoadedImage loaded = LoadImageFile(path);
  if (loaded.image.isNull()) return loaded.error;
  document_.Replace(loaded.image, QFileInfo(path).absoluteFilePath());
  FitToWindow();
  return std::nullopt;
}

std::optional<QString> HostWindow::SaveAs(const QString& path) {
  if (document_.image().empty()) return tr("there is no image to save");
  return SavePng(document_.image().image(), path);
}

void HostWindow::ChooseAndOpen() {
  QStringList patterns;
  for (const QByteArray& format : QImageReader::supportedImageFormats()) patterns << "*." + QString::fromLatin1(format);
  const QString path = QFileDialog::getOpenFileName(this, tr("Open Image"), QFileInfo(document_.path()).path(),
                                                    tr("Images (%1);;All files (*)").arg(patterns.join(' ')));
  if (path.isEmpty()) return;
  if (const auto error = OpenFile(path)) QMessageBox::warning(this, tr("Open Image"), *error);
}

void HostWindow::ChooseAndSave() {
  QString suggestion = document_.path();
  if (!suggestion.isEmpty()) suggestion = QFileInfo(suggestion).path() + '/' + QFileInfo(suggestion).completeBaseName() + ".png";
  QString path = QFileDialog::getSaveFileName(this, tr("Save Image As PNG"), suggestion, tr("PNG images (*.png)"));
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += ".png";
  if (const auto error = SaveAs(path)) QMessageBox::warning(this, tr("Save Image As PNG"), *error);
}

void HostWindow::StartFilter() {
  const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/keyfade");
  const QFileInfo info(program);
  if (!info.isFile() || !info.isExecutable()) {
    QMessageBox::warning(this, tr("Color key to alpha"), tr("The filter was not found: %1").arg(program));
    return;
  }
  if (!QProcess::startDetached(program, {})) {
    QMessageBox::warning(this, tr("Color key to alpha"), tr("The filter could not be started: %1").arg(program));
  }
}

void HostWindow::FitZoomTo(const QSize& space) {
  const HostImage& image = document_.image();
  if (image.empty() || space.isEmpty()) return;
  double zoom = 1;
  while (zoom > ImageView::kMinZoom && (image.width() * zoom > space.width() || image.height() * zoom > space.height())) {
    zoom /= 2;
  }
  view_->SetZoom(zoom);
}

void HostWindow::FitToWindow() {
  auto* scroll = static_cast<QScrollArea*>(centralWidget());
  FitZoomTo(scroll->maximumViewportSize());
}

}  // namespace keyfade
