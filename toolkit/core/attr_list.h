#pragma once
// The attribute-list syntax of ApplyAttributeList: `name="value" name2="value2"`.
// Blanks (spaces, tabs, line ends) separate the pairs and may surround the '='. A value
// is quoted with double quotes (it may then contain single quotes, as image
// descriptions do) or with single quotes (it may then contain double quotes).

#include <string>
#include <utility>
#include <vector>

namespace duicore {

using AttributePairs = std::vector<std::pair<std::wstring, std::wstring>>;

// Appends the pairs to `out` up to the first fault. Returns true when the whole list
// was well formed, false when a fault stopped it (the pairs before it are kept).
bool ParseAttributeList(const std::wstring& list, AttributePairs& out);

}  // namespace duicore
