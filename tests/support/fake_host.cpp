/*
 * Plays the host inside the test process, with no bus between. Every automation call goes through
 * Record first, which logs it and throws the failure planted for that member, if there is one;
 * only then is it answered from the maps that the test filled, or handed to the test's callback.
 * The log therefore keeps the true order of calls, failed ones included.
 */
#include "tests/support/fake_host.h"

#include <cstring>

#include "platform/host_number.h"

namespace keyfade {

void FakeHost::SetImage(std::int32_t maxX, std::int32_t maxY, std::vector<std::uint8_t> r,
                        std::vector<std::uint8_t> g, std::vector<std::uint8_t> b,
                        std::vector<std::uint8_t> a) {
  // Bounds are inclusive: a maxX of 4 means 5 columns. The number members still answer the bound
  // itself.
  const auto columns = static_cast<std::uint32_t>(ExtentOfBound(maxX));
  const auto rows = static_cast<std::uint32_t>(ExtentOfBound(maxY));
  SetNumber(QStringLiteral("Pim_BufferWidth"), maxX);
  SetNumber(QStringLiteral("Pim_BufferHeight"), maxY);
  // Overwrites earlier settings, so a test that wants another depth sets it after SetImage.
  SetNumber(QStringLiteral("Pim_GetAlphabits"), 8);
  SetPlane(QStringLiteral("Pim_GetRBuffer"), columns, rows, std::move(r));
  SetPlane(QStringLiteral("Pim_GetGBuffer"), columns, rows, std::move(g));
  SetPlane(QStringLiteral("Pim_GetBBuffer"), columns, rows, std::move(b));
  SetPlane(QStringLiteral("Pim_GetABuffer"), columns, rows, std::move(a));
}

void FakeHost::SetPlane(const QString& member, std::uint32_t columns, std::uint32_t rows,
                        std::vector<std::uint8_t> bytes) {
  // Pads with zeros or cuts to fit, which FetchPlane's copy relies on. Widening first keeps the
  // product out of 32-bit arithmetic.
  bytes.resize(std::size_t{columns} * rows);
  planes_[member] = Plane{columns, rows, std::move(bytes)};
}

void FakeHost::FailMember(const QString& member, Failure failure) {
  failures_.insert_or_assign(member, std::move(failure));
}

QStringList FakeHost::memberNames() const {
  QStringList names;
  for (const Call& call : calls_) names << call.member;
  return names;
}

std::vector<std::uint8_t> FakeHost::LastSent(const QString& member) const {
  // Newest first. An empty result can also mean that an empty plane was sent.
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
    if (it->member == member) return it->plane;
  }
  return {};
}

void FakeHost::Record(const QString& member, std::vector<std::uint8_t> plane) {
  // Logged before the throw, so LastSent also finds the bytes of a send that failed.
  calls_.push_back(Call{member, std::move(plane)});
  const auto failure = failures_.find(member);
  if (failure != failures_.end()) throw failure->second;
}

std::int32_t FakeHost::ReadNumber(const QString& member) {
  Record(member);
  if (!numbers_.contains(member)) {
    throw Failure(failure::kNoSuchMember, QStringLiteral("the host has no member %1").arg(member));
  }
  // Converted at each read, so an unsuitable value given to SetNumber surfaces here, not when it
  // is set.
  return HostNumberToInt32(numbers_.value(member));
}

QString FakeHost::ReadText(const QString& member) {
  Record(member);
  // Unlike a missing number, a missing text is no failure and reads as empty.
  return texts_.value(member);
}

ChannelPlane FakeHost::FetchPlane(const QString& member, std::uint32_t, std::uint32_t) {
  Record(member);
  const auto found = planes_.find(member);
  if (found == planes_.end()) {
    throw Failure(failure::kNoSuchMember, QStringLiteral("the host has no member %1").arg(member));
  }
  ChannelPlane plane(found->second.columns, found->second.rows);
  // An empty plane may have no storage, and memcpy must not be given null pointers even for zero
  // bytes.
  if (plane.size() != 0) std::memcpy(plane.data(), found->second.bytes.data(), plane.size());
  return plane;
}

void FakeHost::SendPlane(const QString& member, const ChannelPlane& plane) {
  Record(member, std::vector<std::uint8_t>(plane.data(), plane.data() + plane.size()));
  // Not reached when Record throws.
  if (whileCalled) whileCalled(member);
}

void FakeHost::Invoke(const QString& member) {
  Record(member);
  if (whileCalled) whileCalled(member);
}

ObjectRef FakeHost::SendFormObject(const ObjectRef& panel, std::int16_t /*mode*/) {
  Record(QStringLiteral("Pim_SendFormObject"));
  return onSendFormObject ? onSendFormObject(panel) : panel;
}

}  // namespace keyfade
