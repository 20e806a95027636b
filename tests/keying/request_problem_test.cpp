// A request's checks: every setting just inside and just outside its range.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keying/key_request.h"

namespace keyfade {
namespace {

// One edit to a default request and the text its problem must contain. The label in what only
// appears in failure messages.
struct Case {
  const char* what;
  std::function<void(KeyRequest&)> change;
  const char* names;  // empty: the request has no problem
};

// Each whole-number setting at both ends of its range and one step beyond each.
std::vector<Case> RangeCases() {
  const struct {
    IntSetting setting;
    std::int32_t KeyRequest::*member;
  } settings[] = {
      {kToleranceSetting, &KeyRequest::tolerance},
      {kUnblendSetting, &KeyRequest::unblend},
      {kLevelsBlackSetting, &KeyRequest::levelsBlack},
      {kLevelsWhiteSetting, &KeyRequest::levelsWhite},
      {kGrowSetting, &KeyRequest::grow},
      {kChokeSetting, &KeyRequest::choke},
      {kFeatherSetting, &KeyRequest::feather},
  };
  std::vector<Case> cases;
  for (const auto& s : settings) {
    // The edits run after this loop has ended, so they capture the member pointer and the value by
    // copy, not the loop variable.
    const auto member = s.member;
    const auto at = [member](std::int32_t value) {
      return [member, value](KeyRequest& r) {
        r.*member = value;
        // Keep the other settings that depend on this one within their own rules.
        r.invert = true;  // unblend needs it
        // Black must stay strictly below white. Moving the other end out of the way means that a
        // value at the edge of its own range is not refused for the order of the pair.
        if (member == &KeyRequest::levelsBlack) r.levelsWhite = 255;
        if (member == &KeyRequest::levelsWhite) r.levelsBlack = 0;
      };
    };
    // The setting's name is both the label and the text expected in the problem, so a refusal that
    // blames another setting fails the test.
    const char* name = s.setting.name.data();
    cases.push_back({name, at(s.setting.min), ""});
    cases.push_back({name, at(s.setting.max), ""});
    // For tolerance, which runs from 1 to 255, these two cases try 0 and 256.
    cases.push_back({name, at(s.setting.min - 1), name});
    cases.push_back({name, at(s.setting.max + 1), name});
  }
  return cases;
}

TEST(RequestProblem, EachSettingJustInsideAndJustOutsideItsRange) {
  std::vector<Case> cases = RangeCases();
  const std::int32_t keys = static_cast<std::int32_t>(kMaxKeys);
  // These cases cover what the table of ranges cannot: the key count, key colours, enum values and
  // rules that tie two settings together.
  cases.insert(
      cases.end(),
      {
          {"one key", [](KeyRequest& r) { r.keyCount = 1; }, ""},
          {"every key", [keys](KeyRequest& r) { r.keyCount = keys; }, ""},
          {"no key", [](KeyRequest& r) { r.keyCount = 0; }, "keys"},
          {"a key too many", [keys](KeyRequest& r) { r.keyCount = keys + 1; }, "keys"},
          {"key bytes 0 and 255",
           [](KeyRequest& r) {
             r.keys[0] = {0, 255, 0};
           },
           ""},
          {"key byte -1",
           [](KeyRequest& r) {
             // Key components are wider than a byte, so -1 and 256 reach the check as they are
             // instead of wrapping to 255 and 0.
             r.keys[0] = {0, -1, 0};
           },
           "key colour"},
          {"key byte 256",
           [](KeyRequest& r) {
             r.keys[0] = {256, 0, 0};
           },
           "key colour"},
          {"last key byte 256",
           [keys](KeyRequest& r) {
             // The count has to reach the last slot, or the bad colour there would lie beyond the
             // keys in use and be ignored.
             r.keyCount = keys;
             r.keys[kMaxKeys - 1] = {0, 0, 256};
           },
           "key colour"},
          {"a key beyond the count is not read",
           [](KeyRequest& r) {
             r.keys[1] = {999, 999, 999};
           },
           ""},
          {"last key type", [](KeyRequest& r) { r.type = KeyType::HsvDifferenceWrapped; }, ""},
          {"key type 7", [](KeyRequest& r) { r.type = static_cast<KeyType>(7); }, "key type"},
          {"key type -1", [](KeyRequest& r) { r.type = static_cast<KeyType>(-1); }, "key type"},
          {"combine min", [](KeyRequest& r) { r.combine = Combine::Min; }, ""},
          {"combine 3", [](KeyRequest& r) { r.combine = static_cast<Combine>(3); }, "combine"},
          {"combine -1", [](KeyRequest& r) { r.combine = static_cast<Combine>(-1); }, "combine"},
          {"auto tolerance ignores the tolerance",
           [](KeyRequest& r) {
             // Tolerance 0 is refused when it is set by hand, so this passes only if the automatic
             // mode skips that check.
             r.autoTolerance = true;
             r.tolerance = 0;
           },
           ""},
          {"levels black just below white",
           [](KeyRequest& r) {
             r.levelsBlack = 99;
             r.levelsWhite = 100;
           },
           ""},
          {"levels black at white",
           [](KeyRequest& r) {
             // Both values are within their own ranges; only their being equal is refused.
             r.levelsBlack = 100;
             r.levelsWhite = 100;
           },
           "levels black"},
          {"unblend without invert", [](KeyRequest& r) { r.unblend = 1; }, "unblend"},
      });
  for (const Case& c : cases) {
    KeyRequest request;
    c.change(request);
    const std::string problem = RequestProblem(request);
    // An empty text is found in any string, so the cases without a problem need an exact
    // comparison.
    if (*c.names == '\0') {
      EXPECT_EQ(problem, "") << c.what;
    } else {
      EXPECT_NE(problem.find(c.names), std::string::npos) << c.what << ": " << problem;
    }
  }
}

TEST(RequestProblem, NamesTheSettingItsRangeAndTheValue) {
  KeyRequest request;
  request.tolerance = 0;
  EXPECT_EQ(RequestProblem(request), "tolerance must be from 1 to 255, not 0");
  // The cases above each start from a default request, so it must itself have no problem.
  EXPECT_EQ(RequestProblem(KeyRequest{}), "");
}

}  // namespace
}  // namespace keyfade
