/*
 * Converts between doubles and DXF number text; what FormatNumber writes for a finite value,
 * ParseNumber reads back as the same value.
 */
#include <charconv>
#include <cmath>

#include "Dxf.h"

namespace cadctl {

std::string FormatNumber(double v) {
    if (v == 0) return "0.0";  // also turns -0 into 0
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    // Keeps the text recognisable as a real number: 5 becomes "5.0", while "0.25" and "1e+20" stay
    // as they are.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

bool ParseNumber(std::string_view t, double& v) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return false;
    double d = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(d)) return false;
    v = d;
    return true;
}

}  // namespace cadctl
