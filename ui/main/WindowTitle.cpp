/*
 * Takes the text after the path's last separator, with two fallbacks when that is empty.
 */
#include "WindowTitle.h"

std::u16string MainWindowTitle(const std::u16string& drawingPath, const std::u16string& product,
                               const std::u16string& shownName) {
    const std::size_t slash = drawingPath.find_last_of(u"\\/");
    std::u16string name = slash == std::u16string::npos ? drawingPath : drawingPath.substr(slash + 1);
    // A path ending in a separator also gets here empty.
    if (name.empty()) name = shownName;
    if (name.empty()) return product;
    return name + u" - " + product;
}
