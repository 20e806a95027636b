#pragma once
// Gives a window of the filter and its controls the host's look. `formObject` is the
// window to restyle; `picture1` and `swatch` are the panel's own preview and swatch,
// which every application sets last. Throws Failure for the failures it does not skip.

class QObject;

namespace keyfade {

void PrefsCallback(QObject* formObject, QObject* picture1, QObject* swatch);

}  // namespace keyfade
