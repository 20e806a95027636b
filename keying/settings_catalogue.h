#pragma once
// Every setting that a front end offers, declared once: its name in each front end's
// convention, its range, default and one-line description, and its relations to the other
// settings. The batch tool's options, --help and completion, the GIMP procedures' parameters
// and dialog ranges, the GStreamer element's properties and the Python package's keywords,
// checks and docstrings are all made from this table (GEGL's property_int(...) value_range(...)
// description(...) is the model), and a test holds each front end's list to it.
//
// Adding a setting: its entry here, its step in the engine, and in the dialog its widget.
// A front end that does not offer a setting says so with kNotOffered; a name left empty is
// a front end forgotten, which the catalogue test names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "keying/alpha_combine.h"
#include "keying/key_parameters.h"

namespace keyfade {

// The settings, in the order the catalogue lists them.
enum class Setting : std::uint8_t {
  Key,          // the key colour (the first, with several)
  ExtraKeys,    // the keys beside the first, where a front end takes them apart
  Pick,         // a key colour taken from the image at a position
  Sample,       // the side of the square a pick averages
  Type,         // how a colour's distance from the key is measured
  Tolerance,    //
  Curve,        // "Non-linear tolerance"
  Invert,       //
  Combine,      // how the keyed alpha meets the image's own
  Unblend,      // the width of the soft edges the key colour is taken out of
  LevelsBlack,  //
  LevelsWhite,  //
  Grow,         //
  Choke,        //
  Feather,      //
  Mask,         // writing the alpha alone (the front ends that write files)
  Compression,  // PNG's deflate level (likewise)
  Jobs,         // files keyed side by side (the batch tool)
  Threads,      // threads that key one image or frame
  Screen,       // the screen key: a photographed screen keyed away
  None,         // no setting: the end of a relation's list
};

// What a value of the setting is.
enum class ValueKind : std::uint8_t {
  WholeNumber,  // min..max
  Flag,         // off (0) or on (1)
  Choice,       // one of `choices`, by its index min..max
  Colour,       // red, green and blue, each min..max
  Position,     // x and y, each min..max
};

// The name in a front end that does not offer the setting.
inline constexpr std::string_view kNotOffered = "(not offered)";

// The setting's name in each front end's own convention.
struct SettingNames {
  std::string_view batchOption;     // without the dashes: "unblend" is --unblend
  std::string_view pythonKeyword;   // the keyword of keyfade.key and the rest
  std::string_view objectProperty;  // the GStreamer element's property
  std::string_view pdbParameter;    // plug-in-keyfade2's parameter
  std::string_view dialogLabel;     // the dialogs' label, with _ before the mnemonic letter
};

// A whole-number range with its default: the words that name the setting in a sentence,
// its bounds, and the value it has when nobody gives one.
struct IntSetting {
  std::string_view name;
  std::int32_t min = 0;
  std::int32_t max = 0;
  std::int32_t byDefault = 0;
  constexpr bool Holds(std::int64_t value) const { return value >= min && value <= max; }
};

struct SettingEntry {
  Setting id = Setting::None;
  ValueKind kind = ValueKind::WholeNumber;
  SettingNames names;
  // The range of the value (of each channel or coordinate, for colours and positions), its
  // default and the words that name it in a sentence ("levels black").
  IntSetting range;
  std::string_view title;  // a short title: "Levels black" (the GObject nick)
  // One line, starting lower-case, in the other programs' spelling ("colour"; GIMP's texts
  // make it "color"): what the setting does.
  std::string_view description;
  std::span<const std::string_view> choices = {};  // with ValueKind::Choice, by index
  // The dialogs' words for the choices, by index, where they differ from `choices`.
  std::span<const std::string_view> choiceLabels = {};
  // The PDB parameter's choices, by index, where it takes more than `choices`: the engine's,
  // then another setting offered as one more choice (plug-in-keyfade2's key type 7 is the
  // screen key). Empty: `choices`.
  std::span<const std::string_view> pdbChoices = {};
  // Relations to other settings.
  bool odd = false;        // the value must be odd
  bool zeroIsOff = false;  // 0 switches the step off; a front end may offer 1..max and a switch
  Setting needs = Setting::None;   // given, or above 0, only with this one on (or given)
  std::string_view needsWhy = {};  // what it does that needs the other, "takes ... out of ..."
  Setting below = Setting::None;   // the value must be below this setting's
  // How many values a front end may give at most (the keys: kMaxKeys); 1 for the others.
  std::int32_t most = 1;
  // The largest value a dialog's control offers, for a range too wide to slide through.
  std::int32_t widgetMax = 0;  // 0: range.max
  // What 0 means where it is the machine's choice ("every core"); empty: nothing special.
  std::string_view zeroMeans = {};
  // The setting in a few words, where another setting needs it: "--unblend ... needs
  // --invert (the key colour made transparent)".
  std::string_view gloss = {};
  // Settings that cannot be given with this one on (a whole number above 0, a choice other
  // than its default), and what it does that they would undo.
  std::span<const Setting> excludes = {};
  std::string_view excludesWhy = {};
};

inline constexpr std::size_t kMaxKeys = 8;

namespace catalogue {

inline constexpr std::array<std::string_view, 3> kCombineLabels = {"Replace", "Multiply",
                                                                   "Minimum"};
inline constexpr std::int32_t kLargestInt32 = std::numeric_limits<std::int32_t>::max();
// The batch tool's and the pass's limit on threads and jobs.
inline constexpr std::int32_t kMostThreads = 1024;

// plug-in-keyfade2's key types: the engine's short forms, then the screen key, which GIMP
// offers as the type after them rather than as a parameter of its own.
inline constexpr auto kPdbKeyTypes = [] {
  std::array<std::string_view, kKeyTypeShortForms.size() + 1> types{};
  for (std::size_t i = 0; i < kKeyTypeShortForms.size(); ++i) types[i] = kKeyTypeShortForms[i];
  types.back() = "Screen";
  return types;
}();

// What the screen key does itself, so that a request of it takes none of these.
inline constexpr Setting kScreenExcludes[] = {Setting::Type, Setting::Unblend};

inline constexpr SettingEntry kEntries[] = {
    {.id = Setting::Key,
     .kind = ValueKind::Colour,
     .names = {"key", "key", "key", "key-color", "Ke_ys:"},
     .range = {"key colour", 0, 255, 0},
     .title = "Key colour",
     .description = "the key colour: a pixel of this colour keeps alpha 255, and the further a "
                    "colour lies from it, the lower its alpha",
     .most = static_cast<std::int32_t>(kMaxKeys)},
    {.id = Setting::ExtraKeys,
     .kind = ValueKind::Colour,
     .names = {kNotOffered, kNotOffered, "keys", "extra-keys", kNotOffered},
     .range = {"extra keys", 0, 255, 0},
     .title = "Extra keys",
     .description = "more key colours beside the first: each pixel takes the highest of their "
                    "alphas, the first key on a tie",
     .most = static_cast<std::int32_t>(kMaxKeys) - 1},
    {.id = Setting::Pick,
     .kind = ValueKind::Position,
     .names = {"pick", "pick", kNotOffered, kNotOffered, kNotOffered},
     .range = {"pick", 0, kLargestInt32, 0},
     .title = "Pick",
     .description = "a key colour taken from the image: its pixel at x, y (0-based pixels)",
     .most = static_cast<std::int32_t>(kMaxKeys)},
    {.id = Setting::Sample,
     .names = {"sample", "sample", kNotOffered, "sample-size", "_Sample size:"},
     .range = {"sample", 1, kLargestInt32, 1},
     .title = "Sample size",
     .description = "the side of the square of pixels that each pick averages, clipped at the "
                    "image's edges",
     .odd = true,
     .needs = Setting::Pick,
     .widgetMax = 101},
    {.id = Setting::Type,
     .kind = ValueKind::Choice,
     .names = {"type", "type", "key-type", "key-type", "Key _type:"},
     .range = {"key type", 0, static_cast<std::int32_t>(kKeyTypeShortForms.size()) - 1, 0},
     .title = "Key type",
     .description = "how a colour's distance from the key colour is measured; the wrapped "
                    "types measure hue round the circle, so that reds either side of 0 degrees "
                    "are near",
     .choices = kKeyTypeShortForms,
     .choiceLabels = kAllKeyTypeTexts,
     .pdbChoices = kPdbKeyTypes},
    {.id = Setting::Tolerance,
     .names = {"tolerance", "tolerance", "tolerance", "tolerance", "To_lerance:"},
     .range = {"tolerance", kToleranceMin, kToleranceMax, kToleranceDefault},
     .title = "Tolerance",
     .description = "how far a colour may lie from the key colour and still count as near it: "
                    "higher keeps more pixels opaque without invert, and removes more with it"},
    {.id = Setting::Curve,
     .kind = ValueKind::Flag,
     .names = {"curve", "curve", "curve", "curve", "_Non-linear tolerance"},
     .range = {"curve", 0, 1, 0},
     .title = "Non-linear tolerance",
     .description = "bend the alpha through a smooth curve (the non-linear tolerance)"},
    {.id = Setting::Invert,
     .kind = ValueKind::Flag,
     .names = {"invert", "invert", "invert", "invert", "_Invert"},
     .range = {"invert", 0, 1, 0},
     .title = "Invert",
     .description = "make the key colour transparent: 255 minus the keyed alpha, before it is "
                    "combined",
     .gloss = "the key colour made transparent"},
    {.id = Setting::Combine,
     .kind = ValueKind::Choice,
     .names = {"combine", "combine", "combine", "combine", "Co_mbine with alpha:"},
     .range = {"combine", 0, static_cast<std::int32_t>(kCombineTexts.size()) - 1, 0},
     .title = "Combine",
     .description = "how the keyed alpha meets the image's own alpha",
     .choices = kCombineTexts,
     .choiceLabels = kCombineLabels},
    {.id = Setting::Unblend,
     .names = {"unblend", "unblend", "unblend", "unblend", "Edge _width:"},
     .range = {"unblend", 0, 50, 0},
     .title = "Unblend",
     .description = "the width in pixels of the soft edges that the key colour is taken out "
                    "of: each edge pixel's colour and alpha become those that, over the key "
                    "colour, give the pixel back",
     .zeroIsOff = true,
     .needs = Setting::Invert,
     .needsWhy = "takes the key colour out of the edges"},
    {.id = Setting::LevelsBlack,
     .names = {"levels", "levels", "levels-black", "black", "Levels _black:"},
     .range = {"levels black", 0, 254, 0},
     .title = "Levels black",
     .description = "the alpha that becomes 0, with every alpha below it; the alphas between "
                    "black and white are stretched",
     .below = Setting::LevelsWhite},
    {.id = Setting::LevelsWhite,
     .names = {"levels", "levels", "levels-white", "white", "Levels w_hite:"},
     .range = {"levels white", 1, 255, 255},
     .title = "Levels white",
     .description = "the alpha that becomes 255, with every alpha above it"},
    {.id = Setting::Grow,
     .names = {"grow", "grow", "grow", "grow", "_Grow:"},
     .range = {"grow", 0, 100, 0},
     .title = "Grow",
     .description = "widen the kept part by this many pixels: each pixel takes the largest "
                    "alpha within a disc of this radius",
     .zeroIsOff = true},
    {.id = Setting::Choke,
     .names = {"choke", "choke", "choke", "choke", "Cho_ke:"},
     .range = {"choke", 0, 100, 0},
     .title = "Choke",
     .description = "then narrow the kept part by this many pixels: each pixel takes the "
                    "smallest alpha within a disc of this radius",
     .zeroIsOff = true},
    {.id = Setting::Feather,
     .names = {"feather", "feather", "feather", "feather", "_Feather:"},
     .range = {"feather", 0, 100, 0},
     .title = "Feather",
     .description = "soften the matte's edges over about this many pixels, with three box "
                    "blurs each way, close to a Gaussian",
     .zeroIsOff = true},
    {.id = Setting::Mask,
     .kind = ValueKind::Flag,
     .names = {"mask", "mask", kNotOffered, kNotOffered, kNotOffered},
     .range = {"mask", 0, 1, 0},
     .title = "Mask",
     .description = "write the alpha alone, as a greyscale image"},
    // The default deflate level, chosen by measurement on 1920 x 1080 photos: level 6 (zlib's
    // own default) comes within 2 % of the size that ImageMagick writes, level 5 within 4 % at
    // two thirds of the time, and levels 1 to 4 are 6 to 22 % larger.
    {.id = Setting::Compression,
     .names = {"compression", "compression", kNotOffered, kNotOffered, kNotOffered},
     .range = {"compression", 0, 9, 6},
     .title = "Compression",
     .description = "PNG's and TIFF's deflate level, from none (the fastest) to the smallest"},
    {.id = Setting::Jobs,
     .names = {"jobs", kNotOffered, kNotOffered, kNotOffered, kNotOffered},
     .range = {"jobs", 1, kMostThreads, 0},
     .title = "Jobs",
     .description = "key this many files side by side",
     .zeroMeans = "one per core it may use"},
    {.id = Setting::Threads,
     .names = {kNotOffered, "threads", "threads", kNotOffered, kNotOffered},
     .range = {"threads", 0, kMostThreads, 0},
     .title = "Threads",
     .description = "threads that key each image or frame",
     .zeroMeans = "every core"},
    // GIMP offers it as the key type after the colour-difference ones (kPdbKeyTypes) and the
    // dialog as that type's entry, so neither has a parameter of its own.
    {.id = Setting::Screen,
     .kind = ValueKind::Flag,
     .names = {"screen", "screen", "screen", kNotOffered, kNotOffered},
     .range = {"screen", 0, 1, 0},
     .title = "Screen key",
     .description = "key a photographed screen away (green or blue, unevenly lit, noisy): each "
                    "pixel against the screen's own colour behind it, its colour unmixed from "
                    "it and the screen's spill taken out. It always removes the screen, so it "
                    "needs no invert; the key colour, if given, is the screen's, else it is "
                    "found from the image's border, and a tolerance above its default removes "
                    "more, below it less",
     .excludes = kScreenExcludes,
     .excludesWhy = "measures the screen behind each pixel and takes it out of the edges itself"},
};

}  // namespace catalogue

// Every entry, in the order of Setting.
inline constexpr std::span<const SettingEntry> kSettingsCatalogue = catalogue::kEntries;

constexpr const SettingEntry& EntryOf(Setting setting) {
  return kSettingsCatalogue[static_cast<std::size_t>(setting)];
}

static_assert(
    [] {
      for (std::size_t i = 0; i < kSettingsCatalogue.size(); ++i) {
        if (kSettingsCatalogue[i].id != static_cast<Setting>(i)) return false;
      }
      return kSettingsCatalogue.size() == static_cast<std::size_t>(Setting::None);
    }(),
    "the catalogue lists every setting once, in Setting's order");

// The ranges of the request's whole-number settings, as the engine and the front ends use
// them.
inline constexpr IntSetting kToleranceSetting = EntryOf(Setting::Tolerance).range;
inline constexpr IntSetting kUnblendSetting = EntryOf(Setting::Unblend).range;
inline constexpr IntSetting kLevelsBlackSetting = EntryOf(Setting::LevelsBlack).range;
inline constexpr IntSetting kLevelsWhiteSetting = EntryOf(Setting::LevelsWhite).range;
inline constexpr IntSetting kGrowSetting = EntryOf(Setting::Grow).range;
inline constexpr IntSetting kChokeSetting = EntryOf(Setting::Choke).range;
inline constexpr IntSetting kFeatherSetting = EntryOf(Setting::Feather).range;
inline constexpr IntSetting kSampleSetting = EntryOf(Setting::Sample).range;
inline constexpr IntSetting kCompressionSetting = EntryOf(Setting::Compression).range;
inline constexpr IntSetting kJobsSetting = EntryOf(Setting::Jobs).range;
inline constexpr IntSetting kThreadsSetting = EntryOf(Setting::Threads).range;
inline constexpr IntSetting kScreenSetting = EntryOf(Setting::Screen).range;

// The range a front end offers for a setting whose 0 is off when it switches the step on
// with a control of its own (the batch tool's --unblend R, the dialog's edge width): 1..max.
constexpr IntSetting OnRange(const IntSetting& range) {
  return IntSetting{range.name, 1, range.max, 1};
}

// The choices of the setting's PDB parameter, and their range.
constexpr std::span<const std::string_view> PdbChoices(const SettingEntry& entry) {
  return entry.pdbChoices.empty() ? entry.choices : entry.pdbChoices;
}
constexpr IntSetting PdbRange(const SettingEntry& entry) {
  if (entry.pdbChoices.empty()) return entry.range;
  const IntSetting& r = entry.range;
  return IntSetting{r.name, r.min, r.min + static_cast<std::int32_t>(entry.pdbChoices.size()) - 1,
                    r.byDefault};
}

// The largest value a dialog's control offers.
constexpr std::int32_t WidgetMax(const SettingEntry& entry) {
  return entry.widgetMax > 0 ? entry.widgetMax : entry.range.max;
}

}  // namespace keyfade
