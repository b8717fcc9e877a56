#pragma once

#include <string>

// Decodes the five predefined entities (&lt; &gt; &amp; &quot; &apos;) and
// decimal (&#NNN;) and hexadecimal (&#xHHH;) character references. A reference
// that names no character (zero, a surrogate, above U+10FFFF) and every other
// "&" sequence stay as they are. Characters above U+FFFF become surrogate pairs.
std::u16string DecodeXmlReferences(const std::u16string& text);
