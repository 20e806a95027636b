#pragma once
// An in-process host for tests: serves planes and numbers that the test sets, records
// every call in order, and fails any member on command.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <vector>

#include "platform/failure.h"
#include "platform/host_automation.h"

namespace keyfade {

class FakeHost : public HostAutomation {
 public:
  struct Call {
    QString member;
    std::vector<std::uint8_t> plane;  // the bytes sent, for plane-taking members
  };

  // An image of (maxX + 1) x (maxY + 1) pixels; bounds below 0 give empty planes.
  void SetImage(std::int32_t maxX, std::int32_t maxY, std::vector<std::uint8_t> r,
                std::vector<std::uint8_t> g, std::vector<std::uint8_t> b,
                std::vector<std::uint8_t> a);
  // The raw reply of a number member (an int, a double, a string for a wrong type, ...).
  void SetNumber(const QString& member, QVariant value) { numbers_[member] = std::move(value); }
  // The plane that a Get member answers, whatever its size.
  void SetPlane(const QString& member, std::uint32_t columns, std::uint32_t rows,
                std::vector<std::uint8_t> bytes);
  void SetText(const QString& member, QString text) { texts_[member] = std::move(text); }
  // Every later call of `member` throws this failure.
  void FailMember(const QString& member, Failure failure);
  void Heal(const QString& member) { failures_.erase(member); }
  // Called inside SendFormObject, as the host shows the panel there; returns what the
  // by-reference argument then holds (by default the panel itself).
  std::function<ObjectRef(const ObjectRef&)> onSendFormObject;
  // Called inside every SendPlane and Invoke, after the call is recorded: what the host
  // does while the filter waits on that call (it may call the panel).
  std::function<void(const QString& member)> whileCalled;

  const std::vector<Call>& calls() const { return calls_; }
  QStringList memberNames() const;
  void ClearCalls() { calls_.clear(); }
  // The bytes of the last plane sent with `member`, or empty.
  std::vector<std::uint8_t> LastSent(const QString& member) const;

  std::int32_t ReadNumber(const QString& member) override;
  QString ReadText(const QString& member) override;
  // Answers the plane that the test set, whatever its size, so that start-up's own check
  // of the bounds is what a test sees.
  ChannelPlane FetchPlane(const QString& member, std::uint32_t columns,
                          std::uint32_t rows) override;
  void SendPlane(const QString& member, const ChannelPlane& plane) override;
  void Invoke(const QString& member) override;
  ObjectRef SendFormObject(const ObjectRef& panel, std::int16_t mode) override;

 private:
  struct Plane {
    std::uint32_t columns = 0, rows = 0;
    std::vector<std::uint8_t> bytes;
  };
  void Record(const QString& member, std::vector<std::uint8_t> plane = {});

  std::vector<Call> calls_;
  QHash<QString, QVariant> numbers_;
  QHash<QString, QString> texts_;
  std::map<QString, Plane> planes_;
  std::map<QString, Failure> failures_;
};

}  // namespace keyfade
