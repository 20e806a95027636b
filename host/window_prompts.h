#pragma once
// The questions and messages the host's window puts to a person. The window calls them
// through this seam, so that tests answer them without a dialog. Every question is answered
// later, through its `done`: the window's dialogs are window-modal boxes that the event loop
// shows, never a loop of their own, so that the window goes on taking requests (which wait
// their turn) while a question is open.

#include <QString>
#include <functional>

class QWidget;

namespace keyfade {

enum class SaveAnswer { Save, Discard, Cancel };

struct WindowPrompts {
  // "Save the changes to “name” before `purpose`?" (purpose: "opening “b.png”", "closing"):
  // Save, Discard or Cancel.
  std::function<void(const QString& name, const QString& purpose,
                     std::function<void(SaveAnswer)> done)>
      saveChanges;
  // A yes-or-no question; true to go on.
  std::function<void(const QString& title, const QString& text, const QString& goOn,
                     std::function<void(bool)> done)>
      confirm;
  // The path to save to, from a file dialog; empty when none was chosen.
  std::function<void(const QString& suggestion, std::function<void(const QString&)> done)>
      chooseSavePath;
  // The path to open; empty when none was chosen.
  std::function<void(const QString& folder, std::function<void(const QString&)> done)>
      chooseOpenPath;
  // A failure in plain words, with `details` (a failure's number and the like) to show on
  // request. Nothing waits for it to be read.
  std::function<void(const QString& title, const QString& text, const QString& details)> error;

  // Dialogs over `parent`.
  static WindowPrompts Dialogs(QWidget* parent);
};

}  // namespace keyfade
