#pragma once
// The wallpaper behind the panel's controls: loaded once at opening into the hidden
// holder `image1`, tiled over a surface at every paint.

class QObject;

namespace keyfade {

class HostAutomation;

// Asks the host for its wallpaper's file name and loads that picture into image1. Any
// failure leaves image1 without a picture; nothing is reported.
void LoadWallpaper(HostAutomation& host, QObject* image1);

// Tiles image1's picture over `surface` row by row; any failure ends the tiling quietly.
void Draw_Pattern(QObject* surface, QObject* image1);

}  // namespace keyfade
