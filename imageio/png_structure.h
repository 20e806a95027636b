#pragma once
// The damage in a PNG file's chunk structure that libpng would stop at (and print about on
// its own): a file cut short, a critical chunk whose checksum does not match, no header
// first, no image data before the end. Checked before the PNG reader sees the file, so that
// the damage is told in plain words and the reader never meets it.

#include <QString>
#include <optional>

class QIODevice;

namespace keyfade {

enum class PngExtent {
  Header,  // as far as the header reading goes: up to the first image data chunk
  Whole,   // every chunk up to the end chunk
};

// Plain words for the damage ("holds damaged image data: ..."), or none when the structure is sound
// or the data is not PNG. The device must allow seeking (a sequential one is never checked); its
// position is kept.
std::optional<QString> PngStructureDamage(QIODevice& device, PngExtent extent);

}  // namespace keyfade
