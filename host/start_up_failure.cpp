/*
 * Reports a fatal start-up sentence on standard error and, without a terminal, in a modal box,
 * then hands back the exit status.
 */
#include "host/start_up_failure.h"

#include <unistd.h>

#include <QMessageBox>
#include <QTextStream>

namespace keyfade {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int ReportStartUpFailure(const QString& sentence, bool terminal) {
  QTextStream(stderr) << "pimbrel-host: " << sentence << Qt::endl;
  if (!terminal) {
    QString text = sentence;
    // The guard keeps text[0] off an empty string; "no display" is shown as "No display."
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    if (!text.endsWith('.')) text += '.';
    QMessageBox box(QMessageBox::Critical, QStringLiteral("pimbrel-host"),
                    QObject::tr("pimbrel-host cannot start."), QMessageBox::Ok);
    box.setInformativeText(text);
    box.exec();
  }
  return 1;
}

}  // namespace keyfade
