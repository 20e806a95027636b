#pragma once
// Which file a path names, so that two paths can be told to be one file through symbolic
// and hard links alike.

#include <sys/types.h>

#include <QString>
#include <optional>

namespace keyfade::batch {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// The file that `path` names after following links; none when there is no such file.
std::optional<FileIdentity> IdentityOf(const QString& path);

}  // namespace keyfade::batch
