#pragma once
// A host for bus tests: a connection of its own that owns Pimbrel.Pimbrel_Class and answers
// each member as the test scripts it. A member without a script gets UnknownMethod.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

namespace keyfade {

class ScriptedPeer final : public QDBusVirtualObject {
  Q_OBJECT

 public:
  // Sends the answer to `call` on `connection`, or keeps quiet.
  using Answer = std::function<void(const QDBusMessage& call, const QDBusConnection& connection)>;

  // Connects under `connectionName`; owns the host's well-known name when `ownHostName`.
  explicit ScriptedPeer(const QString& connectionName, bool ownHostName = true);
  ~ScriptedPeer() override;

  void On(const QString& member, Answer answer) { answers_[member] = std::move(answer); }
  // Answers `member` with these values.
  void Replies(const QString& member, const QVariantList& values);
  // Answers `member` with an error.
  void Fails(const QString& member, const QString& errorName, const QString& text);
  // Never answers `member`.
  void Ignores(const QString& member);

  QDBusConnection connection() const { return *connection_; }
  QString uniqueName() const { return uniqueName_; }
  // Leaves the bus, as a host that quits.
  void Leave();

  const std::vector<QDBusMessage>& calls() const { return calls_; }

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  QString name_;
  std::optional<QDBusConnection> connection_;  // dropped on leaving: the last copy closes it
  QString uniqueName_;
  QHash<QString, Answer> answers_;
  std::vector<QDBusMessage> calls_;
};

// Runs the event loop until `done` or `timeoutMs` passes; returns `done()`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

}  // namespace keyfade
