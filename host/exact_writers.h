#pragma once
// Writers for the formats whose Qt plugins lose a transparent image's colours: Qt's WebP
// writer lets libwebp change the colour under alpha 0, and its TIFF writer premultiplies.
// These keep all four channels byte for byte.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace keyfade {

// `image` (Format_RGBA8888) as lossless WebP, colour under alpha 0 included; the reason on
// failure.
std::optional<QString> EncodeWebpLossless(const QImage& image, QByteArray& out);

// `image` (Format_RGBA8888) as a deflate-compressed TIFF with unassociated alpha, written to
// the open file `fd` (which stays open); the reason on failure.
std::optional<QString> WriteTiff(const QImage& image, int fd);

}  // namespace keyfade
