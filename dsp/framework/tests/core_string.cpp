// The framework's UTF-8 string.

#include "dsp/framework/core/TString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kxdsp
{
namespace
{
// Copies into a std::string so that EXPECT_EQ compares the text and not the pointers.
std::string str (const TString& s)
{
    return s.toRawUTF8();
}

TEST (TString, NumbersPrintInTheirRangeForms)
{
    // Values print with six decimals between the two ends of the range: 999999 is still fixed,
    // while 1e6 and 1e-6 already use an exponent. Negative zero loses its sign.
    const struct
    {
        double value;
        const char* text;
    } doubles[] = {
        { 0.0, "0" }, { -0.0, "0" }, { 0.5, "0.500000" }, { 1e6, "1.000000e+06" }, { 1e-6, "1.000000e-06" },
        { 999999.0, "999999.000000" }, { -2.25, "-2.250000" },
    };
    for (const auto& c : doubles)
        EXPECT_EQ (str (TString (c.value)), c.text) << c.value;

    EXPECT_EQ (str (TString (-3)), "-3");
    EXPECT_EQ (TString (-3).length(), 2);
}

TEST (TString, EmptyStringsWithAndWithoutStorage)
{
    // Length alone cannot tell the two kinds of empty string apart, since both report 0;
    // hasStorage() does.
    TString fromEmptyText ("");
    EXPECT_TRUE (fromEmptyText.hasStorage());
    EXPECT_EQ (fromEmptyText.length(), 0);
    EXPECT_FALSE (emptyString().hasStorage());
    EXPECT_EQ (emptyString().length(), 0);
    EXPECT_TRUE (emptyTextString().hasStorage());
}

TEST (TString, ConcatenationSharesOrBuildsStorage)
{
    TString left ("abc");
    const TString same = left + TString ("");
    EXPECT_EQ (same.getStorage(), left.getStorage()) << "appending nothing shares the left storage";
    EXPECT_EQ (left.getStorage()->getReferenceCount(), 2);

    EXPECT_EQ (str (left + "de"), "abcde");
    // A string without storage is appended as the visible text <null>, unlike an empty text, which
    // adds nothing.
    EXPECT_EQ (str (left + TString()), "abc<null>");
    EXPECT_EQ ((left + TString ("\xE2\x82\xAC")).length(), 4);

    // The copy takes a third reference and release() gives it back, so the count returns to two.
    TString released (left);
    released.release();
    EXPECT_FALSE (released.hasStorage());
    EXPECT_EQ (left.getStorage()->getReferenceCount(), 2); // left and 'same'
}

TEST (TString, LengthCountsCharactersNotBytes)
{
    TString euro ("\xE2\x82\xAC");
    EXPECT_EQ (euro.length(), 1);
    EXPECT_EQ (euro.getStorage()->sizeInBytes (1), 4);
    EXPECT_EQ (euro.getStorage()->codePointAt (0), 0x20ACu);
    EXPECT_EQ (euro.getStorage()->lastIndex(), 0);
}

TEST (TString, LoneContinuationByteIsStoredWellFormed)
{
    // The literal is split because the b would otherwise be read as another hex digit of the
    // escape.
    TString s ("a\x80" "b");
    EXPECT_EQ (s.length(), 3);
    // The stray byte is kept as the character U+0080, which takes two bytes in UTF-8. The b at
    // character index 2 therefore starts at byte 3.
    EXPECT_EQ (str (s), std::string ("a\xC2\x80" "b"));
    EXPECT_EQ (s.getStorage()->codePointAt (1), 0x80u);
    EXPECT_EQ (s.getStorage()->pointerAt (static_cast<std::int64_t> (2)), s.toRawUTF8() + 3);
    // A negative index is clamped to the start of the text.
    EXPECT_EQ (s.getStorage()->pointerAt (-5), s.toRawUTF8());
}

TEST (TString, LastIndexOfAndEquality)
{
    TString text ("ab\xE2\x82\xAC" "abab");
    TString needle ("ab"), missing ("ba!"), longer ("ab\xE2\x82\xAC" "ababab");
    // Positions count characters: the euro sign is one, so the last "ab" starts at 5 although its
    // byte offset is 7.
    EXPECT_EQ (text.getStorage()->lastIndexOf (*needle.getStorage()), 5);
    EXPECT_EQ (text.getStorage()->lastIndexOf (*missing.getStorage()), -1);
    EXPECT_EQ (text.getStorage()->lastIndexOf (*longer.getStorage()), -1);
    // An empty needle counts as not found rather than matching at the end.
    EXPECT_EQ (text.getStorage()->lastIndexOf (*TString ("").getStorage()), -1);

    TString copy ("ab\xE2\x82\xAC" "abab");
    EXPECT_TRUE (text.getStorage()->equals (*copy.getStorage()));
    // Equal content in separate storage: equals() compares the text, sharesTextWith() the
    // identity.
    EXPECT_FALSE (text.getStorage()->sharesTextWith (*copy.getStorage()));
    EXPECT_FALSE (text.getStorage()->equals (*needle.getStorage()));
}

} // namespace
} // namespace kxdsp
