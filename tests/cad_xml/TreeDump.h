#pragma once

// Test helpers: a one-line picture of a parsed tree and UTF-8 / UTF-16 text.
//
//   node := NAME ["#c"] ["#d"] ["[" attr {" " attr} "]"] [":\"" TEXT "\""] ["{" node {" " node} "}"]
//   attr := NAME "=" ("\"" VALUE "\"" | "~")
// NAME is "~" when absent; children and attributes appear in list order; "#c" and
// "#d" are the isComment and isDeclaration flags; LF, CR and TAB in texts show as
// \n, \r and \t. The dump walks with NextChild / NextAttribute, so it consumes
// the cursors like any reader of the tree.

#include <string>

class CXmlNode;

std::string DumpTree(CXmlNode* node);
std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);  // well-formed input only
