#pragma once
// Planes as a misbehaving host hands them out: honest ones, and ones with a chosen fault
// (a memfd of the wrong size or without seals, a pipe, a plain file, wrong dimensions, ...).

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>

namespace keyfade::test {

// The test image's bytes of one channel ('R', 'G', 'B' or 'A'): a fixed pattern over x and
// y, so that every plane differs from the others. Empty for a plane too large to fill.
QByteArray PatternPlane(char channel, std::uint32_t columns, std::uint32_t rows);

// The reply argument of a Get member: (uuh) for a plane of `columns` x `rows` holding
// `bytes` (a sparse memfd of the full size when `bytes` is short of it), with `fault`
// applied when it is not empty. Null for the faults that send no argument.
QVariant PlaneReply(std::uint32_t columns, std::uint32_t rows, const QByteArray& bytes,
                    const QString& fault);

// A short digest of bytes, as the log shows planes.
QString Digest(const QByteArray& bytes);
QString Digest(const std::uint8_t* bytes, std::size_t size);

}  // namespace keyfade::test
