/*
 * Plays a host that misbehaves according to a plan. Each incoming call is counted and logged, then
 * matched against the plan's faults; a fault either takes over the call entirely or is passed on
 * to shape the answer. When the filter hands over its panel, the host calls Show on it, answers
 * the hand-over once Show has returned, and then runs the plan's list of panel operations one
 * after another. The process may kill or stop itself on the way, so its log on standard output is
 * flushed line by line.
 */
#include "tests/robustness/bad_host.h"

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>

#include "platform/bus_names.h"
#include "platform/dbus/dbus_types.h"
#include "platform/failure.h"
#include "platform/memfd_plane.h"
#include "tests/robustness/bad_planes.h"

namespace keyfade::test {
namespace {

const QString kErrorName = QString::fromLatin1(kFailedErrorName);
// The qualified name on the right is needed: inside this namespace the bare name would mean this
// very constant.
const QString kPanelInterface = QString::fromLatin1(keyfade::kPanelInterface);

// Turns a highest index into a count: 5999 gives 6000 and 0 gives 1. A negative bound stands for
// an empty plane and gives 0.
std::uint32_t Extent(std::int32_t bound) {
  return bound < 0 ? 0u : static_cast<std::uint32_t>(bound) + 1u;
}

// Returns 0 for other members, which handleMessage uses as false to go on to its next case.
char ChannelOf(const QString& member) {
  if (member == u"Pim_GetRBuffer") return 'R';
  if (member == u"Pim_GetGBuffer") return 'G';
  if (member == u"Pim_GetBBuffer") return 'B';
  if (member == u"Pim_GetABuffer") return 'A';
  return 0;
}

// The match is exact, and the four names differ in their use of capitals.
bool IsSetPlane(const QString& member) {
  return member == u"Pim_SetRbuffer" || member == u"Pim_SetGbuffer" ||
         member == u"Pim_SetBbuffer" || member == u"Pim_Setabuffer";
}

// Builds an answer of the wrong type or range for a member that should return a number. Most kinds
// are wrapped in a variant as the right answer is, while plain-int leaves the wrapper out. A kind
// not listed gives an invalid QVariant, which answerNumber turns into a reply without arguments.
QVariant WrongNumber(const Fault& fault) {
  if (fault.kind == u"string") return QVariant::fromValue(QDBusVariant(QStringLiteral("12")));
  if (fault.kind == u"bool") return QVariant::fromValue(QDBusVariant(true));
  if (fault.kind == u"array")
    return QVariant::fromValue(QDBusVariant(QVariant::fromValue(QList<int>{1, 2})));
  if (fault.kind == u"struct") {
    QDBusArgument argument;
    argument.beginStructure();
    argument << 1 << 2;
    argument.endStructure();
    return QVariant::fromValue(QDBusVariant(QVariant::fromValue(argument)));
  }
  if (fault.kind == u"plain-int") return QVariant(7);
  if (fault.kind == u"double") return QVariant::fromValue(QDBusVariant(fault.value.toDouble()));
  if (fault.kind == u"int64") return QVariant::fromValue(QDBusVariant(fault.value.toLongLong()));
  if (fault.kind == u"uint64") return QVariant::fromValue(QDBusVariant(fault.value.toULongLong()));
  if (fault.kind == u"byte")
    return QVariant::fromValue(
        QDBusVariant(QVariant::fromValue(static_cast<uchar>(fault.value.toUInt()))));
  return {};  // "empty"
}

// A call of the panel's operation `op`: "DoChange", or with wrong arguments "OP:none",
// "OP:string", "OP:int", "OP:extra", or a window reference of the filter's own name and
// another path "OP=/path", or of another name "OP@name".
QDBusMessage PanelCall(const QString& op, const ObjectRef& panel) {
  // The first of the three marks splits the text: "Draw_Pattern=/x" gives the member Draw_Pattern,
  // the kind '=' and the detail "/x". Without a mark the whole text is the member and the kind is
  // a null character.
  const qsizetype mark = op.indexOf(QRegularExpression(QStringLiteral("[:=@]")));
  const QString member = mark < 0 ? op : op.left(mark);
  const QChar kind = mark < 0 ? QChar() : op[mark];
  const QString detail = mark < 0 ? QString() : op.mid(mark + 1);
  QDBusMessage call =
      QDBusMessage::createMethodCall(panel.busName, panel.path, kPanelInterface, member);
  const bool takesWindow = member == u"PrefsCallback" || member == u"Draw_Pattern";
  if (kind == u'=') {
    call << QVariant::fromValue(ObjectRef{panel.busName, detail});
  } else if (kind == u'@') {
    call << QVariant::fromValue(ObjectRef{detail, panel.path});
  } else if (kind == u':') {
    if (detail == u"string") call << QString::fromLatin1(keyfade::kPanelPath);
    if (detail == u"int") call << 42;
    // The arguments are right up to the surplus one, so a window operation gets its reference
    // first and then the number.
    if (detail == u"extra") {
      if (takesWindow) call << QVariant::fromValue(panel);
      call << 1;
    }
  } else if (takesWindow) {
    call << QVariant::fromValue(panel);
  }
  return call;
}

}  // namespace

void Log(const QString& line) {
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  // Neither _exit nor SIGSTOP flushes stdio, so an unflushed line would be lost or held back.
  std::fflush(stdout);
}

BadHost::BadHost(BadHostPlan plan, QDBusConnection bus, int callTimeoutMs)
    : plan_(std::move(plan)), bus_(std::move(bus)), callTimeoutMs_(callTimeoutMs) {}

QString BadHost::introspect(const QString&) const { return {}; }

void BadHost::reply(const QDBusMessage& message, const QVariantList& arguments) {
  bus_.send(message.createReply(arguments));
}

// Returns true when the call has been dealt with, even if that means no answer will come. False
// leaves the fault to the method that answers the member.
bool BadHost::applyCommonFault(const Fault& fault, const QDBusMessage& message) {
  Log(QStringLiteral("fault %1 %2").arg(message.member(), fault.kind));
  if (fault.kind == u"die") _exit(3);
  if (fault.kind == u"stop") {
    // Stops the whole process at this point; the lines below run only after it has been continued.
    raise(SIGSTOP);
    unanswered_ << message;  // after SIGCONT the call stays unanswered
    return true;
  }
  if (fault.kind == u"hang") {
    unanswered_ << message;
    return true;
  }
  if (fault.kind == u"error") {
    bus_.send(message.createErrorReply(
        kErrorName, QStringLiteral("1007: injected failure of %1").arg(message.member())));
    return true;
  }
  return false;
}

bool BadHost::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  const QString member = message.member();
  // Counted before the lookup, so the first call of a member is number 1. The overall count covers
  // incoming calls of every member.
  const int call = ++calls_[member];
  ++overall_;
  Log(QStringLiteral("call %1").arg(member));
  const Fault* fault = FaultFor(plan_, member, call, overall_);
  // Returning true without a reply tells Qt that the call was taken, so it sends no error of its
  // own and the caller is left waiting.
  if (fault != nullptr && applyCommonFault(*fault, message)) return true;

  if (member == u"Pim_BufferHeight") {
    answerNumber(message, plan_.maxY, fault);
  } else if (member == u"Pim_BufferWidth") {
    answerNumber(message, plan_.maxX, fault);
  } else if (member == u"Pim_GetAlphabits") {
    answerNumber(message, 8, fault);
  } else if (const char channel = ChannelOf(member)) {
    answerPlane(message, channel, fault);
  } else if (IsSetPlane(member)) {
    // Gets no fault, so only the common kinds have an effect on a plane being set.
    takePlane(message);
  } else if (member == u"Pim_WallpaperFilename") {
    reply(message, {plan_.wallpaper});
  } else if (member == u"Pim_SendFormObject") {
    handOver(message, fault);
  } else if (member == u"pim_alphaon" || member == u"pim_initmarquee" || member == u"Pim_Refresh") {
    reply(message);
  } else if (member == u"Test_Continue") {
    reply(message);
    if (waitingStep_ >= 0) {
      // Answers first, then resumes the script after the step that waited: a wait at step 2 goes
      // on with step 3. The mark is cleared before runScript, since the next step may be another
      // wait that sets it again.
      const int next = waitingStep_ + 1;
      waitingStep_ = -1;
      runScript(next);
    }
  } else {
    bus_.send(message.createErrorReply(QDBusError::UnknownMethod,
                                       QStringLiteral("no member %1").arg(member)));
  }
  return true;
}

void BadHost::answerNumber(const QDBusMessage& message, std::int32_t value, const Fault* fault) {
  if (fault == nullptr) {
    // The right answer is a number inside a variant, which is what WrongNumber departs from.
    reply(message, {QVariant::fromValue(QDBusVariant(value))});
    return;
  }
  const QVariant wrong = WrongNumber(*fault);
  reply(message, wrong.isValid() ? QVariantList{wrong} : QVariantList{});
}

void BadHost::answerPlane(const QDBusMessage& message, char channel, const Fault* fault) {
  const std::uint32_t columns = Extent(plan_.maxX), rows = Extent(plan_.maxY);
  // The pixels follow from the channel and the size alone. Without a fault the kind is a null
  // string, and an invalid result is sent as an empty reply.
  const QVariant plane = PlaneReply(columns, rows, PatternPlane(channel, columns, rows),
                                    fault ? fault->kind : QString());
  reply(message, plane.isValid() ? QVariantList{plane} : QVariantList{});
}

void BadHost::takePlane(const QDBusMessage& message) {
  const QString member = message.member();
  // Checked before the cast, which relies on the argument having this form.
  if (message.signature() != u"(uuh)") {
    Log(QStringLiteral("plane %1 refused signature %2").arg(member, message.signature()));
    bus_.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("expected (uuh)")));
    return;
  }
  const PlaneHandle plane = qdbus_cast<PlaneHandle>(message.arguments().first());
  try {
    // Planes must match the plan exactly: with maxX 5 and maxY 3 only 6 by 4 is taken. The throw
    // goes to the handler below, so a wrong size is logged and answered like any other Failure
    // raised while mapping.
    if (plane.columns != Extent(plan_.maxX) || plane.rows != Extent(plan_.maxY)) {
      throw Failure(failure::kSubscriptOutOfRange, QStringLiteral("wrong size"));
    }
    const MappedPlane mapped(plane.columns, plane.rows, plane.fd.fileDescriptor());
    // The digest lets a reader of the log compare the received content without the plane itself.
    Log(QStringLiteral("plane %1 %2x%3 %4")
            .arg(member)
            .arg(plane.columns)
            .arg(plane.rows)
            .arg(Digest(mapped.data(), mapped.size())));
    reply(message);
  } catch (const Failure& failure) {
    Log(QStringLiteral("plane %1 refused %2x%3 %4")
            .arg(member)
            .arg(plane.columns)
            .arg(plane.rows)
            .arg(failure.text()));
    bus_.send(message.createErrorReply(kErrorName, failure.text()));
  }
}

void BadHost::handOver(const QDBusMessage& message, const Fault* fault) {
  if (message.signature() != u"(so)n") {
    bus_.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("expected (so)n")));
    return;
  }
  const ObjectRef panel = qdbus_cast<ObjectRef>(message.arguments().first());
  // The four kinds tested below answer at once and never call Show, so the script doesn't start
  // either.
  const QString kind = fault ? fault->kind : QString();
  if (kind == u"other-path")
    return reply(message,
                 {QVariant::fromValue(ObjectRef{panel.busName, QStringLiteral("/Elsewhere")})});
  if (kind == u"other-name")
    return reply(message, {QVariant::fromValue(ObjectRef{bus_.baseService(), panel.path})});
  if (kind == u"no-show") return reply(message, {QVariant::fromValue(panel)});
  if (kind == u"empty") return reply(message);
  // The reply is sent later, from the callback in showPanel. Until then the event loop stays free
  // to serve calls that the filter makes during Show.
  message.setDelayedReply(true);
  showPanel(message, panel);
}

void BadHost::showPanel(const QDBusMessage& request, const ObjectRef& panel) {
  panel_ = panel;
  const QDBusMessage show = QDBusMessage::createMethodCall(panel.busName, panel.path,
                                                           kPanelInterface, QStringLiteral("Show"));
  // Show is an outgoing call, but it's counted in the same table so that a fault can pick the nth
  // one. It has no place in the overall count, hence the 0.
  const int call = ++calls_[QStringLiteral("Show")];
  if (const Fault* fault = FaultFor(plan_, QStringLiteral("Show"), call, 0)) {
    Log(QStringLiteral("fault Show %1").arg(fault->kind));
    if (fault->kind == u"die") {
      // Dies with the call on its way: Show runs in a panel whose host has gone.
      bus_.call(show, QDBus::NoBlock);
      // The event loop gets 50 ms more before the process ends, and no reply to the hand-over is
      // sent.
      QTimer::singleShot(50, [] { _exit(3); });
      return;
    }
  }
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(show, 2 * callTimeoutMs_), this);
  connect(
      watcher, &QDBusPendingCallWatcher::finished, this,
      [this, request, panel](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage answer = w->reply();
        if (answer.type() == QDBusMessage::ErrorMessage) {
          Log(QStringLiteral("show error %1 %2").arg(answer.errorName(), answer.errorMessage()));
          bus_.send(request.createErrorReply(
              kErrorName, QStringLiteral("1007: Show failed: %1").arg(answer.errorMessage())));
          return;
        }
        Log(QStringLiteral("show ok %1").arg(panel.busName));
        bus_.send(request.createReply(QVariantList{QVariant::fromValue(panel)}));
        // Queued and not called directly, so this callback returns before the first step starts.
        QTimer::singleShot(0, this, [this] { runScript(0); });
      });
}

// Runs a single step and arranges for the next, so operations never overlap. The script ends when
// the step reaches the size of the list, which for an empty list is at once.
void BadHost::runScript(int step) {
  if (step >= plan_.panelOps.size()) {
    Log(QStringLiteral("script done"));
    if (plan_.exitAfterScript) QCoreApplication::exit(0);
    return;
  }
  const QString op = plan_.panelOps[step];
  if (op.startsWith(u"sleep:")) {
    // Six is the length of "sleep:", so "sleep:250" waits 250 ms. Text that isn't a number gives
    // 0.
    QTimer::singleShot(op.mid(6).toInt(), this, [this, step] { runScript(step + 1); });
    return;
  }
  if (op == u"wait") {
    // The script rests here until Test_Continue arrives.
    waitingStep_ = step;
    return;
  }
  if (op == u"die") {
    Log(QStringLiteral("panel die"));
    _exit(3);
  }
  if (op == u"stop") {
    Log(QStringLiteral("panel stop"));
    raise(SIGSTOP);
    // Reached only after the process has been continued.
    return runScript(step + 1);
  }
  QDBusMessage call = PanelCall(op, panel_);
  // The filter may wait on this host three times within one operation; never give up
  // first, unless told to.
  const int timeoutMs = plan_.panelTimeoutMs > 0 ? plan_.panelTimeoutMs : 10 * callTimeoutMs_;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, op, step](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusMessage answer = w->reply();
            if (answer.type() == QDBusMessage::ErrorMessage) {
              Log(QStringLiteral("panel %1 error %2 %3")
                      .arg(op, answer.errorName(), answer.errorMessage()));
            } else {
              Log(QStringLiteral("panel %1 ok").arg(op));
            }
            // An error is logged but doesn't end the script; the next step follows either way.
            runScript(step + 1);
          });
}

}  // namespace keyfade::test
