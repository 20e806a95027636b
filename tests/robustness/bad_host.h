#pragma once
// A host for fault injection: serves Pimbrel.Pimbrel_Class at /Pimbrel_Class by member
// name, misbehaving as its plan says, and drives the panel it is handed. Every call it
// gets and every answer it sees is one line on standard output:
//   ready | call MEMBER | fault MEMBER KIND | plane MEMBER COLUMNSxROWS DIGEST |
//   plane MEMBER refused WHY | show ok BUSNAME | show error NAME MESSAGE |
//   panel OP ok | panel OP error NAME MESSAGE | script done

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QString>

#include "platform/object_ref.h"
#include "tests/robustness/bad_host_plan.h"

namespace keyfade::test {

class BadHost final : public QDBusVirtualObject {
  Q_OBJECT

 public:
  BadHost(BadHostPlan plan, QDBusConnection bus, int callTimeoutMs);

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString& path) const override;

 private:
  // Applies a fault of any member; true when the call is dealt with.
  bool applyCommonFault(const Fault& fault, const QDBusMessage& message);
  void answerNumber(const QDBusMessage& message, std::int32_t value, const Fault* fault);
  void answerPlane(const QDBusMessage& message, char channel, const Fault* fault);
  void takePlane(const QDBusMessage& message);
  void handOver(const QDBusMessage& message, const Fault* fault);
  void showPanel(const QDBusMessage& request, const ObjectRef& panel);
  void runScript(int step);
  void reply(const QDBusMessage& message, const QVariantList& arguments = {});

  BadHostPlan plan_;
  QDBusConnection bus_;
  int callTimeoutMs_;
  QHash<QString, int> calls_;
  int overall_ = 0;
  ObjectRef panel_;
  QList<QDBusMessage> unanswered_;  // hung calls, kept so that they are never answered
  int waitingStep_ = -1;            // the script's step that waits for Test_Continue
};

// One line on standard output, flushed at once.
void Log(const QString& line);

}  // namespace keyfade::test
