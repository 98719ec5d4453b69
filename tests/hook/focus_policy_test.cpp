/*
 * Checks the decisions about whether converted output may go to the focused program and how a
 * password field is recognised there. The tests pass plain values, such as integrity levels, class
 * names and paths, so they open no window or process. The integrity comparison yields an
 * Injection, which injection_for then combines with two flags that can only tighten it.
 */
#include "hook/focus_policy.h"
#include "settings/program_list.h"

#include <gtest/gtest.h>

namespace hotaru {
namespace {

constexpr std::uint32_t medium = 0x2000; // SECURITY_MANDATORY_MEDIUM_RID
constexpr std::uint32_t high = 0x3000;   // SECURITY_MANDATORY_HIGH_RID

TEST(FocusPolicy, OutputReachesNoProgramAboveOwnIntegrityNorOneThatCannotBeLookedAt) {
    struct Case {
        const char* rule;
        IntegrityLevel own;
        IntegrityLevel other;
        Injection expected;
    };
    // The state counts before the number. A denied level carries 0, which is below high, yet
    // output is kept out; an own level that is unreadable also carries 0, below the other's high,
    // yet output is allowed. Comparing the numbers alone would get both rows wrong.
    const Case cases[] = {
        {"same level", {Integrity::known, medium}, {Integrity::known, medium}, Injection::allowed},
        {"lower level", {Integrity::known, high}, {Integrity::known, medium}, Injection::allowed},
        {"higher level", {Integrity::known, medium}, {Integrity::known, high}, Injection::kept_out},
        {"access denied", {Integrity::known, high}, {Integrity::denied, 0}, Injection::kept_out},
        {"other unreadable",
         {Integrity::known, medium},
         {Integrity::unreadable, 0},
         Injection::allowed},
        {"own level unknown",
         {Integrity::unreadable, 0},
         {Integrity::known, high},
         Injection::allowed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(injection_by_integrity(c.own, c.other), c.expected) << c.rule;
    }
}

TEST(FocusPolicy, OnlyEditControlsAreToldByTheirStyle) {
    struct Case {
        std::u16string_view class_name;
        PasswordCheck expected;
    };
    // Case is ignored. Edit must match as a whole, so EditX falls through, while richedit matches
    // as a prefix, so RichEdit20W counts and the shorter Rich does not. An empty name takes the
    // accessible object path as well.
    const Case cases[] = {
        {u"Edit", PasswordCheck::by_style},
        {u"EDIT", PasswordCheck::by_style},
        {u"RichEdit20W", PasswordCheck::by_style},
        {u"RICHEDIT50W", PasswordCheck::by_style},
        {u"richedit", PasswordCheck::by_style},
        {u"Button", PasswordCheck::by_accessible_object},
        {u"EditX", PasswordCheck::by_accessible_object},
        {u"Rich", PasswordCheck::by_accessible_object},
        {u"Chrome_RenderWidgetHostHWND", PasswordCheck::by_accessible_object},
        {u"", PasswordCheck::by_accessible_object},
    };
    for (const Case& c : cases) {
        // Narrowing unit by unit keeps the message readable only while the class names in the
        // table are ASCII.
        EXPECT_EQ(password_check_for(c.class_name), c.expected)
            << std::string(c.class_name.begin(), c.class_name.end());
    }
}

TEST(FocusPolicy, TheExecutableNameIsWhatFollowsTheLastSeparator) {
    EXPECT_EQ(executable_name(u"C:\\Windows\\System32\\mstsc.exe"), u"mstsc.exe");
    EXPECT_EQ(executable_name(u"C:/Tools/keepass.exe"), u"keepass.exe");
    // Both slash kinds separate, and the last of either wins. Without a separator the whole text
    // is the name; with one at the end the name is empty.
    EXPECT_EQ(executable_name(u"\\\\?\\D:\\a/b\\c.exe"), u"c.exe");
    EXPECT_EQ(executable_name(u"plain.exe"), u"plain.exe");
    EXPECT_EQ(executable_name(u"C:\\ends\\"), u"");
}

TEST(FocusPolicy, AnExcludedProgramOrAPasswordFieldKeepsConversionOutWhateverTheIntegrity) {
    // Running both integrity results shows that the flags never turn kept_out back into allowed,
    // and that with neither set the integrity result passes through unchanged.
    for (const Injection by_integrity : {Injection::allowed, Injection::kept_out}) {
        EXPECT_EQ(injection_for({by_integrity, false, false}), by_integrity);
        EXPECT_EQ(injection_for({by_integrity, true, false}), Injection::kept_out);
        EXPECT_EQ(injection_for({by_integrity, false, true}), Injection::kept_out);
        EXPECT_EQ(injection_for({by_integrity, true, true}), Injection::kept_out);
    }
}

} // namespace
} // namespace hotaru
