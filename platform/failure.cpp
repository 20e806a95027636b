/*
 * Writes a failure as one text and reads it back, so that number and description survive the trip.
 */
#include "platform/failure.h"

#include <QRegularExpression>

namespace keyfade {

// what_ is built from text(), which reads the other two members, so it must stay declared after
// them.
Failure::Failure(int number, QString description)
    : number_(number), description_(std::move(description)), what_(text().toStdString()) {}

QString Failure::text() const { return QStringLiteral("%1: %2").arg(number_).arg(description_); }

Failure Failure::fromText(const QString& text, int fallbackNumber) {
  static const QRegularExpression pattern(QStringLiteral("^(-?\\d{1,10}): (.*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch match = pattern.match(text);
  if (match.hasMatch()) {
    bool ok = false;
    const int number = match.captured(1).toInt(&ok);
    // Ten digits can overflow an int: "9: too big" gives 9, but "9999999999: x" keeps its whole
    // text under fallbackNumber.
    if (ok) return Failure(number, match.captured(2));
  }
  return Failure(fallbackNumber, text);
}

}  // namespace keyfade
