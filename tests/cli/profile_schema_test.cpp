// The published profile schema and the table of values say the same: one field for each value,
// in the order read shows them, with the names the command line takes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/settings_table.h"
#include "config/wifi_settings.h"

namespace pwc {
namespace {

nlohmann::ordered_json ProfileSchema() {
  std::ifstream file(PWC_SCHEMA_DIR "/profile.json");
  EXPECT_TRUE(file.is_open());
  return nlohmann::ordered_json::parse(file);
}

std::vector<std::string> Enumeration(const nlohmann::ordered_json& field) {
  return field.contains("enum") ? field["enum"].get<std::vector<std::string>>()
                                : std::vector<std::string>{};
}

TEST(ProfileSchema, HoldsEachValueOfTheTableWithItsChoices) {
  const nlohmann::ordered_json properties = ProfileSchema()["properties"];
  std::vector<std::string> fields;
  for (const auto& [name, field] : properties.items()) fields.push_back(name);
  std::vector<std::string> names;
  for (const SettingEntry& entry : kSettingsTable) names.emplace_back(entry.name);
  EXPECT_EQ(fields, names);

  const std::vector<std::string> modes{std::string(ModeName(kStationMode)),
                                       std::string(ModeName(kAccessPointMode))};
  const std::vector<std::string> encryptions(kEncryptionNames.begin(), kEncryptionNames.end());
  for (const SettingEntry& entry : kSettingsTable) {
    SCOPED_TRACE(entry.name);
    if (!properties.contains(entry.name)) continue;
    switch (entry.kind) {
      case SettingKind::Mode:
        EXPECT_EQ(Enumeration(properties[entry.name]), modes);
        break;
      case SettingKind::Encryption:
        EXPECT_EQ(Enumeration(properties[entry.name]), encryptions);
        break;
      default:
        EXPECT_THAT(Enumeration(properties[entry.name]), testing::IsEmpty());
    }
  }
}

}  // namespace
}  // namespace pwc
