// Placeholders until the look is applied; replaced by the real units.
#include "look/look_application.h"
#include "look/wallpaper.h"

namespace keyfade {

void PrefsCallback(QObject*, QObject*, QObject*) {}
void LoadWallpaper(HostAutomation&, QObject*) {}
void Draw_Pattern(QObject*, QObject*) {}

}  // namespace keyfade
