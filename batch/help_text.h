#pragma once
// The texts of --help and --version.

#include <QString>

namespace keyfade::batch {

QString HelpText();
QString VersionText();

}  // namespace keyfade::batch
