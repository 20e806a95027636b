#pragma once
// The wallpaper behind the panel's controls: loaded once at opening into the hidden
// holder `image1`, tiled over a surface at every paint.

class QObject;

namespace keyfade {

class HostAutomation;

// Asks the host for its wallpaper's file name (Pim_WallpaperFilename) and loads that
// picture into image1's Picture. Any failure leaves image1 without a picture; nothing is
// reported.
void LoadWallpaper(HostAutomation& host, QObject* image1);

// Tiles image1's Picture over `surface` at its own size, row by row from (0, 0): the tile
// size is image1's Width and Height, the bounds the surface's ScaleWidth and ScaleHeight
// (all rounded halves to even, fixed at the start), and a column and a row are also
// started at the bounds themselves. A tile is painted (PaintPicture) only while the
// surface's Visible is true, read for each tile. Any failure ends the tiling quietly and
// keeps what was painted; no picture, or a tile size of 0, paints nothing.
// A filter window paints only inside its paint event: outside one it is asked to repaint
// (update()) instead, and the paint that follows tiles it.
void Draw_Pattern(QObject* surface, QObject* image1);

}  // namespace keyfade
