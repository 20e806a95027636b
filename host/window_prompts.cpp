/*
 * Fills each WindowPrompts callback with a lambda that opens a modal dialog and blocks until it is
 * closed. The lambdas keep only the parent pointer, so a parent that is not null must still exist
 * whenever one is called.
 */
#include "host/window_prompts.h"

#include <QFileDialog>
#include <QImageReader>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "host/save_format.h"

namespace keyfade {

WindowPrompts WindowPrompts::Dialogs(QWidget* parent) {
  WindowPrompts prompts;
  prompts.saveChanges = [parent](const QString& name) {
    QMessageBox box(QMessageBox::Warning, QObject::tr("Save changes?"),
                    QObject::tr("Save the changes to \u201c%1\u201d?").arg(name),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setInformativeText(QObject::tr("If you do not save them, the changes are lost."));
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
      case QMessageBox::Save:
        return SaveAnswer::Save;
      case QMessageBox::Discard:
        return SaveAnswer::Discard;
      // Escape or closing the box lands here too, so dismissing the question neither saves nor
      // discards.
      default:
        return SaveAnswer::Cancel;
    }
  };
  prompts.confirm = [parent](const QString& title, const QString& text, const QString& goOn) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Cancel, parent);
    QPushButton* yes = box.addButton(goOn, QMessageBox::AcceptRole);
    box.setDefaultButton(yes);
    box.exec();
    // The button added above has no standard code for exec() to return, so the clicked button is
    // compared by pointer; Cancel and Escape both give false.
    return box.clickedButton() == yes;
  };
  prompts.chooseSavePath = [parent](const QString& suggestion) {
    return QFileDialog::getSaveFileName(parent, QObject::tr("Save Image As"), suggestion,
                                        QObject::tr("Images (%1)").arg(SaveExtensionPatterns()));
  };
  prompts.chooseOpenPath = [parent](const QString& folder) {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
      // Qt lists bare format names, so png becomes *.png.
      patterns << "*." + QString::fromLatin1(format);
    }
    return QFileDialog::getOpenFileName(
        parent, QObject::tr("Open Image"), folder,
        QObject::tr("Images (%1);;All files (*)").arg(patterns.join(' ')));
  };
  prompts.error = [parent](const QString& title, const QString& text, const QString& details) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    // Setting detailed text is what adds the button that unfolds it, so empty details leave a
    // plain box.
    if (!details.isEmpty()) box.setDetailedText(details);
    box.exec();
  };
  return prompts;
}

}  // namespace keyfade
