/*
 * Turns the command line into a BadHostPlan and picks the planned fault for a given call.
 * ParseBadHostPlan walks option and value pairs, hands each fault's text to ParseFault, and
 * returns an error instead of a plan at the first argument it rejects. Fault kinds and panel
 * operations are kept as unchecked text.
 */
#include "tests/robustness/bad_host_plan.h"

#include <QRegularExpression>

namespace keyfade::test {
namespace {

std::optional<Fault> ParseFault(const QString& text) {
  // Pim_Setabuffer#1=hang splits into member Pim_Setabuffer, call 1 and kind hang, with an empty
  // value; in double:V the V is the fourth group.
  static const QRegularExpression pattern(
      QStringLiteral("^([A-Za-z_0-9*]+)(?:#(\\d+|\\*))?=([a-z0-9-]+)(?::(.*))?$"));
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  Fault fault;
  fault.member = m.captured(1);
  const QString call = m.captured(2);
  fault.call = call.isEmpty() ? 1 : call == u"*" ? 0 : call.toInt();
  fault.kind = m.captured(3);
  fault.value = m.captured(4);
  return fault;
}

}  // namespace

ParsedPlan ParseBadHostPlan(const QStringList& arguments) {
  BadHostPlan plan;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& option = arguments[i];
    // Every option takes a value, so a trailing option is refused before the ++i below can run
    // past the end.
    if (i + 1 >= arguments.size())
      return {std::nullopt, QStringLiteral("%1 needs a value").arg(option)};
    const QString value = arguments[++i];
    if (option == u"--bounds") {
      const QStringList parts = value.split(u',');
      bool okX = false, okY = false;
      if (parts.size() == 2) {
        plan.maxX = parts[0].toInt(&okX);
        plan.maxY = parts[1].toInt(&okY);
      }
      if (!okX || !okY) return {std::nullopt, QStringLiteral("--bounds takes MAXX,MAXY")};
    } else if (option == u"--fault") {
      const std::optional<Fault> fault = ParseFault(value);
      if (!fault)
        return {std::nullopt,
                QStringLiteral("--fault takes MEMBER[#N]=KIND[:VALUE], not %1").arg(value)};
      plan.faults.push_back(*fault);
    } else if (option == u"--panel") {
      const qsizetype star = value.indexOf(u'*');
      // DoChange*400 appends DoChange 400 times; without a star the text is appended once.
      const int count = star < 0 ? 1 : value.mid(star + 1).toInt();
      for (int n = 0; n < count; ++n) plan.panelOps << (star < 0 ? value : value.left(star));
    } else if (option == u"--wallpaper") {
      plan.wallpaper = value;
    } else if (option == u"--panel-timeout") {
      bool ok = false;
      plan.panelTimeoutMs = value.toInt(&ok);
      if (!ok || plan.panelTimeoutMs <= 0)
        return {std::nullopt, QStringLiteral("--panel-timeout takes a positive MS")};
    } else if (option == u"--then") {
      if (value != u"stay" && value != u"exit")
        return {std::nullopt, QStringLiteral("--then takes stay or exit")};
      plan.exitAfterScript = value == u"exit";
    } else {
      return {std::nullopt, QStringLiteral("unknown option %1").arg(option)};
    }
  }
  return {plan, QString()};
}

// The first match in command-line order wins, so a specific fault must precede a catch-all that
// covers the same call. Pim_Refresh#3 waits for that member's third call, *#3 for the third call
// overall. The pointer refers into plan.faults and lasts only while that vector is unchanged.
const Fault* FaultFor(const BadHostPlan& plan, const QString& member, int call, int overall) {
  for (const Fault& fault : plan.faults) {
    const bool named = fault.member == member;
    const bool any = fault.member == u"*";
    if (named && (fault.call == 0 || fault.call == call)) return &fault;
    if (any && (fault.call == 0 || fault.call == overall)) return &fault;
  }
  return nullptr;
}

}  // namespace keyfade::test
