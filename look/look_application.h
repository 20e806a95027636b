#pragma once
// Gives a window of the filter and its controls the host's look.
//
// Reads the look settings afresh, sets the window's BackColor, then styles each of the
// window's controls by its kind, in the order the window stores them (the controls as
// they stand before the first is styled). Last it sets the panel's own preview
// `picture1` to the backdrop colour and makes the panel's swatch `swatch` borderless,
// whatever window was handed in.
//
// Failures: a look value that does not convert, or a failure at the window's BackColor,
// the preview or the swatch, is thrown as Failure and ends the call there. Inside the
// walk every failing write or call is skipped on its own; a window whose controls cannot
// be read ends the walk, and the preview and swatch are still set.

class QObject;

namespace keyfade {

void PrefsCallback(QObject* formObject, QObject* picture1, QObject* swatch);

}  // namespace keyfade
