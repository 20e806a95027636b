#include "gimp/rgba_keyer.h"

#include <cstddef>

#include "keying/alpha_combine.h"

namespace keyfade::gimp {

RgbaKeyer::RgbaKeyer(const std::uint8_t* rgba, std::uint32_t columns, std::uint32_t rows)
    : red_(columns, rows), green_(columns, rows), blue_(columns, rows), keyed_(columns, rows) {
  const std::size_t count = red_.size();
  for (std::size_t i = 0; i < count; ++i) {
    red_.data()[i] = rgba[4 * i];
    green_.data()[i] = rgba[4 * i + 1];
    blue_.data()[i] = rgba[4 * i + 2];
  }
  pass_ = std::make_unique<AlphaPass>(red_, green_, blue_, static_cast<std::int32_t>(columns) - 1,
                                      static_cast<std::int32_t>(rows) - 1);
}

void RgbaKeyer::Key(const KeySettings& settings, std::uint8_t* rgba) {
  pass_->Run(PassSettingsOf(settings), keyed_);
  CombineAlphaInPlace(keyed_.data(), rgba + 3, 4, keyed_.size(), settings.invert != 0,
                      static_cast<Combine>(settings.combine));
}

}  // namespace keyfade::gimp
