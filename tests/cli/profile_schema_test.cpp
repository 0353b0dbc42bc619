// The published schemas and the table of values say the same: the profile, the settings that
// read and the results show, and a write's changes have one field for each value, in the order
// read shows them, with the names the command line takes.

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

nlohmann::ordered_json Schema(const std::string& name) {
  std::ifstream file(PWC_SCHEMA_DIR "/" + name);
  EXPECT_TRUE(file.is_open()) << name;
  return nlohmann::ordered_json::parse(file);
}

std::vector<std::string> FieldNames(const nlohmann::ordered_json& properties) {
  std::vector<std::string> fields;
  for (const auto& [name, field] : properties.items()) {
    if (name != "passwordSet") fields.push_back(name);  // beside the password, where it is hidden
  }
  return fields;
}

std::vector<std::string> TableNames() {
  std::vector<std::string> names;
  for (const SettingEntry& entry : kSettingsTable) names.emplace_back(entry.name);
  return names;
}

std::vector<std::string> Enumeration(const nlohmann::ordered_json& field) {
  return field.contains("enum") ? field["enum"].get<std::vector<std::string>>()
                                : std::vector<std::string>{};
}

TEST(ProfileSchema, HoldsEachValueOfTheTableWithItsChoices) {
  const nlohmann::ordered_json properties = Schema("profile.json")["properties"];
  EXPECT_EQ(FieldNames(properties), TableNames());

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

TEST(ResultSchemas, ShowEachValueOfTheTable) {
  const nlohmann::ordered_json definitions = Schema("common.json")["$defs"];
  EXPECT_EQ(FieldNames(definitions["settings"]["properties"]), TableNames());
  EXPECT_EQ(FieldNames(definitions["result"]["properties"]["changes"]["properties"]), TableNames());
}

}  // namespace
}  // namespace pwc
