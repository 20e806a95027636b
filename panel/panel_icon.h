#pragma once
// The panel's window icon: a grey horizontal bar, light grey over dark grey, with a black
// outline, at 32 x 32 and 16 x 16.

#include <QIcon>
#include <QImage>

namespace keyfade {

QImage PanelIconImage(int size);  // size 32 or 16
QIcon PanelIcon();

}  // namespace keyfade
