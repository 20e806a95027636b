/*
 * Builds the window's prompts as Qt dialogs over one parent, each a lambda that makes its dialog
 * on the heap and shows it with open(), which returns at once. The answer comes later, when the
 * event loop delivers the dialog's finished signal to the caller's `done`. That signal is
 * connected before open(), and a dialog deletes itself on closing, so nothing here keeps a pointer
 * to it.
 */
#include "host/window_prompts.h"

#include <QFileDialog>
#include <QImageReader>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "host/save_format.h"

namespace keyfade {
namespace {

// A box over `parent` that blocks only its window, shown by the event loop, gone once answered.
QMessageBox* Box(QMessageBox::Icon icon, const QString& title, const QString& text,
                 QMessageBox::StandardButtons buttons, QWidget* parent) {
  auto* box = new QMessageBox(icon, title, text, buttons, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Without a parent there is no window to block, so the box blocks the whole application.
  box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  return box;
}

// The caller still sets the mode and calls open(). `done` gets the first selected path, or an
// empty string when the dialog was dismissed.
QFileDialog* FileDialog(QWidget* parent, const QString& caption, const QString& where,
                        const QString& filter, std::function<void(const QString&)> done) {
  auto* dialog = new QFileDialog(parent, caption, where, filter);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
    done(result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString());
  });
  return dialog;
}

}  // namespace

WindowPrompts WindowPrompts::Dialogs(QWidget* parent) {
  WindowPrompts prompts;
  prompts.saveChanges = [parent](const QString& name, const QString& purpose,
                                 std::function<void(SaveAnswer)> done) {
    // One arg call fills both places in a single pass, so a file named "a%2.png" keeps its %2
    // instead of having the purpose put there.
    QMessageBox* box =
        Box(QMessageBox::Warning, QObject::tr("Save changes?"),
            QObject::tr("Save the changes to \u201c%1\u201d before %2?").arg(name, purpose),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box->setInformativeText(QObject::tr("If you do not save them, the changes are lost."));
    box->setDefaultButton(QMessageBox::Save);
    QObject::connect(box, &QMessageBox::finished, box, [box, done] {
      // Whatever is not Save or Discard counts as Cancel, so dismissing the box with Escape does
      // not give up the changes.
      switch (box->standardButton(box->clickedButton())) {
        case QMessageBox::Save:
          return done(SaveAnswer::Save);
        case QMessageBox::Discard:
          return done(SaveAnswer::Discard);
        default:
          return done(SaveAnswer::Cancel);
      }
    });
    box->open();
  };
  prompts.confirm = [parent](const QString& title, const QString& text, const QString& goOn,
                             std::function<void(bool)> done) {
    QMessageBox* box = Box(QMessageBox::Question, title, text, QMessageBox::Cancel, parent);
    // This button has the caller's label and no StandardButton value, so the answer is found by
    // comparing pointers.
    QPushButton* yes = box->addButton(goOn, QMessageBox::AcceptRole);
    box->setDefaultButton(yes);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, yes, done] { done(box->clickedButton() == yes); });
    box->open();
  };
  prompts.chooseSavePath = [parent](const QString& suggestion,
                                    std::function<void(const QString&)> done) {
    QFileDialog* dialog =
        FileDialog(parent, QObject::tr("Save Image As"), suggestion,
                   QObject::tr("Images (%1)").arg(SaveExtensionPatterns()), std::move(done));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(suggestion);
    dialog->open();
  };
  prompts.chooseOpenPath = [parent](const QString& folder,
                                    std::function<void(const QString&)> done) {
    // Formats png and webp give "*.png *.webp"; the second filter still lets a person pick a file
    // with another extension.
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
      patterns << "*." + QString::fromLatin1(format);
    }
    QFileDialog* dialog = FileDialog(
        parent, QObject::tr("Open Image"), folder,
        QObject::tr("Images (%1);;All files (*)").arg(patterns.join(' ')), std::move(done));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->open();
  };
  prompts.error = [parent](const QString& title, const QString& text, const QString& details) {
    QMessageBox* box = Box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    // Detailed text adds a button that unfolds it, so empty details leave the box plain.
    if (!details.isEmpty()) box->setDetailedText(details);
    box->open();
  };
  return prompts;
}

}  // namespace keyfade
