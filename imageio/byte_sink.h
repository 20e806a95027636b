#pragma once
// Where an encoder's bytes go: a file being saved, or standard output.

#include <QString>
#include <cstddef>
#include <cstdint>

class QIODevice;

namespace keyfade {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of `bytes`, or gives false and leaves a reason in error().
  virtual bool Write(const std::uint8_t* bytes, std::size_t size) = 0;
  virtual QString error() const = 0;
};

// A sink over an open device (a QSaveFile).
class DeviceSink : public ByteSink {
 public:
  explicit DeviceSink(QIODevice& device) : device_(device) {}
  bool Write(const std::uint8_t* bytes, std::size_t size) override;
  QString error() const override;

 private:
  QIODevice& device_;
};

// A sink over a file descriptor such as standard output. A full pipe makes it wait; a pipe
// whose reader has gone (EPIPE) fails with readerGone() set, for the caller to end quietly.
// SIGPIPE must be ignored for that to be seen.
class DescriptorSink : public ByteSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  bool Write(const std::uint8_t* bytes, std::size_t size) override;
  QString error() const override { return error_; }
  bool readerGone() const { return readerGone_; }

 private:
  int fd_;
  QString error_;
  bool readerGone_ = false;
};

}  // namespace keyfade
