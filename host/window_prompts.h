#pragma once
// The questions and messages the host's window puts to a person. The window calls them
// through this seam, so that tests answer them without a modal dialog.

#include <QString>
#include <functional>

class QWidget;

namespace keyfade {

enum class SaveAnswer { Save, Discard, Cancel };

struct WindowPrompts {
  // "Save changes?" about the image named `name`: Save, Discard or Cancel.
  std::function<SaveAnswer(const QString& name)> saveChanges;
  // A yes-or-no question; true to go on.
  std::function<bool(const QString& title, const QString& text, const QString& goOn)> confirm;
  // The path to save to, from a file dialog; empty when none was chosen.
  std::function<QString(const QString& suggestion)> chooseSavePath;
  // The path to open; empty when none was chosen.
  std::function<QString(const QString& folder)> chooseOpenPath;
  // A failure in plain words, with `details` (a failure's number and the like) to show on request.
  std::function<void(const QString& title, const QString& text, const QString& details)> error;

  // Dialogs over `parent`.
  static WindowPrompts Dialogs(QWidget* parent);
};

}  // namespace keyfade
