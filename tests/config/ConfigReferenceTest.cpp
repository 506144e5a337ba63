// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/ConfigReference.h"

#include "config/ConfigTable.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace zel {
namespace {

// The reference page lists exactly the keys of the table, in reading order under their
// sections, each with its kind, default and a meaning.
TEST(IniReference, ThePageListsEveryKeyOfTheTable)
{
    const std::string page = iniReferencePage("3.05.1");
    std::vector<std::string> listed;
    std::vector<std::string> descriptions;
    std::istringstream lines(page);
    std::string section, line, previous, beforePrevious;
    while (std::getline(lines, line)) {
        if (line.starts_with(".SS [")) {
            section = line.substr(5, line.size() - 6);
        } else if (previous.starts_with(".B ") && beforePrevious == ".TP" && !section.empty()) {
            listed.push_back("[" + section + "] " + previous.substr(3));
            descriptions.push_back(line);
        }
        beforePrevious = previous;
        previous = line;
    }
    std::vector<std::string> table;
    for (const KeyInfo &key : keyTable())
        table.push_back("[" + std::string(key.section) + "] " + manText(key.key));
    EXPECT_EQ(listed, table);

    ASSERT_EQ(descriptions.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const KeyInfo &key = keyTable()[i];
        const std::string kind = key.kind == KeyKind::Bool ? "TRUE/FALSE, default "
            : key.kind == KeyKind::Int                     ? "integer, default "
                                                           : "string, default ";
        EXPECT_TRUE(descriptions[i].starts_with(kind)) << table[i] << ": " << descriptions[i];
        // Something after the kind and default: the meaning.
        EXPECT_GT(descriptions[i].size(), descriptions[i].find(". ") + 10)
            << table[i] << ": " << descriptions[i];
    }
    EXPECT_NE(
        page.find(".B IniFileVersion\nstring, default \"3.05\". Must equal"), std::string::npos);
}

// Every text beside the table belongs to a key of it: a renamed or removed key leaves none.
TEST(IniReference, EveryMeaningBelongsToAKey)
{
    EXPECT_EQ(keyMeanings().size(), keyTable().size());
    for (const KeyMeaning &m : keyMeanings()) {
        EXPECT_NE(findKey(m.section, m.key), nullptr) << m.section << " " << m.key;
        EXPECT_NE(std::string_view(m.text), "") << m.section << " " << m.key;
    }
}

TEST(IniReference, TextIsEscapedForTheManPage)
{
    EXPECT_EQ(manText("a\\b-c"), "a\\eb\\-c");
    EXPECT_EQ(manText(".starts with a dot"), "\\&.starts with a dot");
    EXPECT_EQ(manText("'quoted"), "\\&'quoted");
}

} // namespace
} // namespace zel
