#pragma once
// Where an encoder's bytes go: a file being saved, or standard output, through its descriptor,
// so that a failure keeps the system's error number.

#include <QString>
#include <cstddef>
#include <cstdint>

namespace keyfade {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of `bytes`, or gives false and leaves a reason in error().
  virtual bool Write(const std::uint8_t* bytes, std::size_t size) = 0;
  virtual QString error() const = 0;
  // The errno value behind error(), 0 when the failure was not the system's.
  virtual int systemError() const { return 0; }
};

// A sink over a file descriptor: a file being saved, or standard output. A full pipe makes it wait;
// a pipe whose reader has gone (EPIPE) fails with readerGone() set, for the caller to end quietly.
// SIGPIPE must be ignored for that to be seen.
class DescriptorSink : public ByteSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  bool Write(const std::uint8_t* bytes, std::size_t size) override;
  QString error() const override { return error_; }
  int systemError() const override { return systemError_; }
  bool readerGone() const { return readerGone_; }

 private:
  int fd_;
  QString error_;
  int systemError_ = 0;
  bool readerGone_ = false;
};

}  // namespace keyfade
