#pragma once
// A failure at a boundary of the program (the host, the bus, files, settings): a number
// from the list below and a description. It crosses D-Bus as Pimbrel.Error.Failed with
// the message "<number>: <description>".

#include <QString>
#include <exception>
#include <string>

namespace keyfade {

// The one list of failure numbers. Those below 1000 are the host interface's long-standing
// numbers, which hosts and filters already know by number: they keep their values. From 1001
// up are this filter's own, for failures that list has no number for (the bus, the planes).
namespace failure {
inline constexpr int kTypeMismatch = 13;        // a value of the wrong type
inline constexpr int kOverflow = 6;             // a number outside the signed 32-bit range
inline constexpr int kOutOfMemory = 7;          // bounds too large to allocate
inline constexpr int kSubscriptOutOfRange = 9;  // a plane that does not fit the bounds
inline constexpr int kFileNotFound = 53;
inline constexpr int kFileAccess = 75;  // a file that exists but cannot be read
inline constexpr int kInvalidProperty = 380;
inline constexpr int kNoHost = 429;        // no owner of the host's name on the bus
inline constexpr int kNoSuchMember = 438;  // the object lacks the member
inline constexpr int kInvalidPicture = 481;
inline constexpr int kBusUnavailable = 1001;  // no session bus, or it cannot pass fds
inline constexpr int kCallTimedOut = 1002;    // the peer did not answer in time
inline constexpr int kPeerGone = 1003;        // the peer left the bus
inline constexpr int kAccessDenied = 1004;    // the caller may not use this object
inline constexpr int kBadPlane = 1005;  // a plane descriptor that is not a sealed memfd of its size
inline constexpr int kNotAWindow = 1006;  // a reference that names no window of the filter
inline constexpr int kCallFailed = 1007;  // any other error the peer returned
}  // namespace failure

class Failure : public std::exception {
 public:
  Failure(int number, QString description);

  int number() const { return number_; }
  const QString& description() const { return description_; }
  // "<number>: <description>"
  QString text() const;
  const char* what() const noexcept override { return what_.c_str(); }

  // Reads "<number>: <description>" back; any other text keeps `fallbackNumber`.
  static Failure fromText(const QString& text, int fallbackNumber);

 private:
  int number_;
  QString description_;
  std::string what_;
};

}  // namespace keyfade
