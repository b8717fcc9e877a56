/*
 * Pins the text of two help links: a chat address whose number is percent-encoded before it enters
 * the query, and a site address that gets a scheme when it has none.
 */
#include <gtest/gtest.h>

#include "HelpLinks.h"

TEST(HelpLinks, QqChatLinkEncodesTheNumber) {
    EXPECT_EQ(QqChatLink("wpa.qq.example", "800123"),
              "http://wpa.qq.example/msgrd?v=3&uin=800123&site=qq&menu=yes");
    EXPECT_EQ(QqChatLink("h", ""), "http://h/msgrd?v=3&uin=&site=qq&menu=yes");
    // A number from the service cannot add parameters or change the host.
    EXPECT_EQ(QqChatLink("h", "1&site=evil#x/y"),
              "http://h/msgrd?v=3&uin=1%26site%3Devil%23x%2Fy&site=qq&menu=yes");
    // Bytes are encoded one by one, so a lone 0xE4 need not be valid UTF-8.
    EXPECT_EQ(PercentEncode("a b\xE4"), "a%20b%E4");
}

TEST(HelpLinks, OfficialSiteGetsHttps) {
    EXPECT_EQ(OfficialSiteLink("www.velmora.example"), "https://www.velmora.example");
    EXPECT_EQ(OfficialSiteLink("https://a.example/x"), "https://a.example/x");
    EXPECT_EQ(OfficialSiteLink("http://a.example"), "http://a.example");
}
