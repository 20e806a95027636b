// The element's properties, as GObject lists them, against the settings catalogue: every
// setting that the catalogue gives a property has it, with the catalogue's title, range and
// default, and the element has no property of a setting that the catalogue lacks.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "keying/settings_catalogue.h"

namespace keyfade {
namespace {

// The element's own properties beyond the catalogue's settings.
const std::set<std::string> kElementsOwn = {"name", "parent", "qos"};

class PropertyCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    element_ = gst_element_factory_make("keyfade", nullptr);
    ASSERT_NE(element_, nullptr);
    klass_ = G_OBJECT_GET_CLASS(element_);
  }
  void TearDown() override {
    if (element_ != nullptr) gst_object_unref(element_);
  }
  GstElement* element_ = nullptr;
  GObjectClass* klass_ = nullptr;
};

TEST_F(PropertyCatalogue, EverySettingOfTheCatalogueHasItsProperty) {
  for (const SettingEntry& entry : kSettingsCatalogue) {
    const std::string name(entry.names.objectProperty);
    if (entry.names.objectProperty == kNotOffered) continue;
    GParamSpec* pspec = g_object_class_find_property(klass_, name.c_str());
    ASSERT_NE(pspec, nullptr) << "the catalogue's setting \"" << entry.range.name
                              << "\" is the property " << name << ", which the element lacks";
    if (entry.id == Setting::Key || entry.id == Setting::ExtraKeys) continue;  // colours
    EXPECT_EQ(std::string(g_param_spec_get_nick(pspec)), entry.title) << name;
    EXPECT_NE(std::string(g_param_spec_get_blurb(pspec)).find(entry.description.substr(1)),
              std::string::npos)
        << name << ": " << g_param_spec_get_blurb(pspec);
    if (G_IS_PARAM_SPEC_INT(pspec)) {
      const GParamSpecInt* range = G_PARAM_SPEC_INT(pspec);
      EXPECT_EQ(range->minimum, entry.range.min) << name;
      EXPECT_EQ(range->maximum, entry.range.max) << name;
      EXPECT_EQ(range->default_value, entry.range.byDefault) << name;
    } else if (G_IS_PARAM_SPEC_BOOLEAN(pspec)) {
      // The element alone keys a screen away by default, where the other front ends keep
      // every pixel as its distance says.
      const bool byDefault = entry.id == Setting::Screen || entry.range.byDefault != 0;
      EXPECT_EQ(G_PARAM_SPEC_BOOLEAN(pspec)->default_value, byDefault) << name;
    } else if (G_IS_PARAM_SPEC_ENUM(pspec)) {
      const GParamSpecEnum* choice = G_PARAM_SPEC_ENUM(pspec);
      EXPECT_EQ(choice->default_value, entry.range.byDefault) << name;
      EXPECT_EQ(choice->enum_class->n_values, entry.choices.size()) << name;
      for (std::size_t i = 0; i < entry.choices.size(); ++i) {
        EXPECT_EQ(std::string(choice->enum_class->values[i].value_nick), entry.choices[i]);
      }
    } else {
      ADD_FAILURE() << name << " is of a kind the catalogue does not describe";
    }
  }
}

TEST_F(PropertyCatalogue, EveryPropertyIsASettingOfTheCatalogue) {
  guint count = 0;
  GParamSpec** specs = g_object_class_list_properties(klass_, &count);
  for (guint i = 0; i < count; ++i) {
    const std::string name = g_param_spec_get_name(specs[i]);
    if (kElementsOwn.count(name) != 0) continue;
    bool found = false;
    for (const SettingEntry& entry : kSettingsCatalogue)
      found |= entry.names.objectProperty == name;
    EXPECT_TRUE(found) << "the property " << name << " is no setting of the catalogue";
  }
  g_free(specs);
}

}  // namespace
}  // namespace keyfade
