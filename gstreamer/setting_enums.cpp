#include "gstreamer/setting_enums.h"

#include <array>
#include <string_view>

#include "keying/alpha_combine.h"
#include "keying/key_parameters.h"

namespace keyfade::gst {
namespace {

// A GEnumValue table for `names`, ended by the zeroed entry GLib looks for. The names are
// string literals, so their data is terminated as GLib needs it.
template <std::size_t N>
GType RegisterEnum(const char* typeName, const std::array<std::string_view, N>& nicks,
                   const std::array<std::string_view, N>& names) {
  static std::array<GEnumValue, N + 1> values{};
  for (std::size_t i = 0; i < N; ++i) {
    values[i] = GEnumValue{static_cast<gint>(i), names[i].data(), nicks[i].data()};
  }
  return g_enum_register_static(typeName, values.data());
}

}  // namespace

GType KeyTypeEnumType() {
  static const GType type = RegisterEnum("KeyfadeKeyType", kKeyTypeShortForms, kAllKeyTypeTexts);
  return type;
}

GType CombineEnumType() {
  static constexpr std::array<std::string_view, kCombineTexts.size()> kDescriptions = {
      "Replace the frame's alpha", "Multiply with the frame's alpha",
      "The smaller of the two alphas"};
  static const GType type = RegisterEnum("KeyfadeCombine", kCombineTexts, kDescriptions);
  return type;
}

}  // namespace keyfade::gst
