/*
 * Builds the command document by placing the index's decimal digits in its attribute: 12 gives
 * index="12".
 */
#include "SetCurrentCommand.h"

std::u16string BuildSetCurrentCommand(std::size_t index) {
    const std::string digits = std::to_string(index);
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><setcurrentdrawing "
           u"index=\"" +
           std::u16string(digits.begin(), digits.end()) + u"\"/></cadsofttools>";
}
