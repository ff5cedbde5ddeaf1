// Attributes through the interface and inside the processor: types,
// read-only and computed ids, the list's growth and order, value texts,
// the stamps of new filters and the level-list queries.
#include "FpAttributes.h"
#include "FpContext.h"
#include "FpLevelList.h"
#include "KestraTestSupport.h"
#include "PsfConversions.h"

#include <cstddef>
#include <string>

using namespace kestratest;
using namespace kestra;

namespace {

// Sets a string value, through a record with room for longer texts.
PSFStatus setText(PSFFilter f, int32_t id, const std::string& text) {
    // The record is handed over as its head, but the text is written at the value's offset counted
    // from the whole record, so it may run past the short value field. The room is not checked
    // here: the caller must keep the text and its NUL within LongAttributeValue.
    LongAttributeValue v{};
    v.head.type = PSFAttrTypeString;
    char* room = reinterpret_cast<char*>(&v) + offsetof(PSFAttributeValue, value);
    std::memcpy(room, text.c_str(), text.size() + 1);
    return PSFSetFilterAttribute(f, id, &v.head);
}

// Reads the stored text straight from the list, without the type conversion of the interface. The
// buffer holds the longest text accepted, 1020 characters, and a failed search gives a marker
// instead of an unset buffer.
std::string listText(Handle list, int32_t id) {
    char text[1100];
    int32_t limit = sizeof text;
    return FpFindAttribute(list, id, limit, text) == FpOk ? text : "<absent>";
}

// Goes from the interface's filter to its record, then to the processor's filter and its list. The
// record is locked only for the lookup. The list still belongs to the filter, so callers must not
// free it, and they ask again after each write rather than keep the handle.
Handle listOf(PSFFilter f) {
    PsfFilterRecord* r = PsfLockFilterRecord(f);
    Handle list = 0;
    FpFilterAttributes(r->filter, list);
    PsfUnlockFilterRecord(f);
    return list;
}

} // namespace

TEST_F(KestraTest, AttributeTypesReadOnlyAndAbsentIds) {
    // Two levels, four variants and five taps, which the computed ids below must give back.
    FilterSpec spec = sharpeningSpec(2, 4, 5);
    spec.text += "30002=99\n30009=2.5\n";
    const PSFFilter f = load(spec);
    struct Case {
        int32_t id;
        int32_t type;
        PSFStatus status;
        const char* text; // expected value as text
    };
    // A null text marks an id whose value is not compared, because the read is expected to fail.
    const Case cases[] = {
        {2, PSFAttrTypeInteger, PSFSuccess, "0"},
        {15, PSFAttrTypeString, PSFSuccess, "fixture"},
        {PSFAttrFormatVersion, PSFAttrTypeInteger, PSFSuccess, "2"},
        {PSFAttrProcessorVersion, PSFAttrTypeString, PSFSuccess, "2.0.007"},
        {PSFAttrKind, PSFAttrTypeInteger, PSFSuccess, "0"},
        {PSFAttrTaps, PSFAttrTypeInteger, PSFSuccess, "5"}, // from the kernel table, not the list's 99
        {PSFAttrVariants, PSFAttrTypeInteger, PSFSuccess, "4"},
        {PSFAttrLevels, PSFAttrTypeInteger, PSFSuccess, "2"},
        {PSFAttrSampleBytes, PSFAttrTypeInteger, PSFSuccess, "2"},
        {PSFAttrFractionBits, PSFAttrTypeInteger, PSFSuccess, "9"},
        {PSFAttrKindName, PSFAttrTypeString, PSFSuccess, "kf"},
        {PSFAttrResolution, PSFAttrTypeDouble, PSFSuccess, "2.5"},
        {PSFAttrHasSecondTable, PSFAttrTypeInteger, PSFSuccess, "1"},
        {PSFAttrLevelList, PSFAttrTypeDouble, PSFSuccess, "1"},
        {PSFAttrRadius, PSFAttrTypeDouble, PSFErrAttributeNotFound, nullptr},
        {PSFAttrDescription, PSFAttrTypeString, PSFErrAttributeNotFound, nullptr},
        {12345, PSFAttrTypeString, PSFErrAttributeNotFound, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        PSFAttributeValue v{};
        EXPECT_EQ(PSFGetFilterAttribute(f, c.id, &v), c.status);
        // The type is filled in even when the attribute is absent: the radius still reports a
        // double, and the unknown id 12345 a string.
        EXPECT_EQ(v.type, c.type);
        if (!c.text) continue;
        if (c.type == PSFAttrTypeInteger) {
            EXPECT_EQ(v.value.integer, std::stoi(c.text));
        }
        if (c.type == PSFAttrTypeDouble) {
            EXPECT_DOUBLE_EQ(v.value.real, std::stod(c.text));
        }
        if (c.type == PSFAttrTypeString) {
            EXPECT_STREQ(v.value.text, c.text);
        }
    }

    // Read-only ids refuse a write and keep their value; others take any type.
    PSFAttributeValue v{};
    v.type = PSFAttrTypeInteger;
    v.value.integer = 7;
    for (int32_t id : {16, 16401, 30000, 30002, 30003, 30004, 30005, 30006, 30007, 30008, 30011})
        EXPECT_EQ(PSFSetFilterAttribute(f, id, &v), PSFErrBadAttribute) << id;
    EXPECT_EQ(PSFSetFilterAttribute(f, 0, &v), PSFErrBadAttribute);
    // An id the library does not know is kept as text whatever type it was written with, so the
    // integer 7 comes back as the string "7".
    EXPECT_EQ(PSFSetFilterAttribute(f, 12345, &v), PSFSuccess);
    PSFAttributeValue back{};
    EXPECT_EQ(PSFGetFilterAttribute(f, 12345, &back), PSFSuccess);
    EXPECT_STREQ(back.value.text, "7");
    // An unknown value type is told apart from a refused id: the same id took a write just before,
    // and now the status is about the argument.
    v.type = 3;
    EXPECT_EQ(PSFSetFilterAttribute(f, 12345, &v), PSFErrArgumentOutOfRange);

    // An empty text removes the attribute.
    EXPECT_EQ(setText(f, PSFAttrDescription, "sharp"), PSFSuccess);
    EXPECT_EQ(PSFGetFilterAttribute(f, PSFAttrDescription, &back), PSFSuccess);
    EXPECT_EQ(setText(f, PSFAttrDescription, ""), PSFSuccess);
    EXPECT_EQ(PSFGetFilterAttribute(f, PSFAttrDescription, &back), PSFErrAttributeNotFound);

    // The same as numbers inside the library.
    PsfFilterRecord* r = PsfLockFilterRecord(f);
    // The processor's handle is copied out under the lock and used after it. It stays good because
    // the filter is freed only at the end of the test.
    const Handle fp = r->filter;
    PsfUnlockFilterRecord(f);
    EXPECT_EQ(PsfSetDoubleAttribute(fp, PSFAttrRadius, 1.25), FpOk);
    double radius = 0;
    EXPECT_EQ(PsfGetDoubleAttribute(fp, PSFAttrRadius, radius), FpOk);
    EXPECT_DOUBLE_EQ(radius, 1.25);
    // A negative number has to survive the way through the stored text.
    EXPECT_EQ(PsfSetLongAttribute(fp, 40001, -12), FpOk);
    int32_t n = 0;
    EXPECT_EQ(PsfGetLongAttribute(fp, 40001, n), FpOk);
    EXPECT_EQ(n, -12);
    // Computed ids behave the same on this side: the variants are read as 4, and a write is
    // refused.
    EXPECT_EQ(PsfGetLongAttribute(fp, PSFAttrVariants, n), FpOk);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(PsfSetLongAttribute(fp, PSFAttrVariants, 9), FpBadAttribute);
    // Inside the library an absent id gives FpBadAttribute, the same status as a refused write,
    // while the interface has a separate status for it.
    EXPECT_EQ(PsfGetLongAttribute(fp, 40002, n), FpBadAttribute);

    // Bad handles and callers.
    EXPECT_EQ(PSFGetFilterAttribute(0, 2, &back), PSFErrFilterUnusable);
    EXPECT_EQ(PSFGetFilterAttribute(caller_, 2, &back), PSFErrFilterUnusable); // a caller is no filter
    PSFCaller owner = 0;
    EXPECT_EQ(PSFGetCallerIdFromFilter(f, &owner), PSFSuccess);
    EXPECT_EQ(owner, caller_);
    EXPECT_EQ(PSFFreeFilter(f), PSFSuccess);
}

TEST_F(KestraTest, ValueTextsLongValuesAndTheGrowingList) {
    const PSFFilter f = load(sharpeningSpec());

    PSFAttributeValue v{};
    v.type = PSFAttrTypeDouble;
    v.value.real = 0.95;
    EXPECT_EQ(PSFSetFilterAttribute(f, PSFAttrRadius, &v), PSFSuccess);
    // The list is read directly because the interface would turn the text back into a double and
    // hide how it is stored.
    EXPECT_EQ(listText(listOf(f), PSFAttrRadius), "0.95");
    v.value.real = 3.0;
    EXPECT_EQ(PSFSetFilterAttribute(f, PSFAttrRadius, &v), PSFSuccess);
    EXPECT_EQ(listText(listOf(f), PSFAttrRadius), "3.");
    PSFAttributeValue back{};
    EXPECT_EQ(PSFGetFilterAttribute(f, PSFAttrRadius, &back), PSFSuccess);
    EXPECT_DOUBLE_EQ(back.value.real, 3.0);

    // 300 characters read back as the first 254 and 126; 1021 are refused
    // and the old value stays.
    const std::string long300(300, 'x');
    EXPECT_EQ(setText(f, PSFAttrDescription, long300), PSFSuccess);
    EXPECT_EQ(PSFGetFilterAttribute(f, PSFAttrDescription, &back), 126);
    EXPECT_EQ(std::string(back.value.text), std::string(254, 'x'));
    // 1020 characters is the longest text accepted. Each attempt uses another letter, so a refused
    // write that still touched the stored value would show.
    EXPECT_EQ(setText(f, PSFAttrDescription, std::string(1020, 'y')), PSFSuccess);
    EXPECT_EQ(setText(f, PSFAttrDescription, std::string(1021, 'z')), 145);
    EXPECT_EQ(listText(listOf(f), PSFAttrDescription), std::string(1020, 'y'));

    // The 101st attribute grows the list to 200 and keeps the order.
    FpThreadScope thread;
    // The ids already present are noted first, as the filter arrives with attributes of its own
    // and the new ones must follow them.
    std::vector<int32_t> order;
    {
        Locked<FpAttributeList> l(listOf(f));
        for (int32_t i = 0; i < l->count; ++i) order.push_back(l->pairs()[i].id);
        EXPECT_EQ(l->capacity, 100);
    }
    // Adds unused ids until there are 101 in all. If the list started with 10, this would write
    // 91, from 40000 to 40090.
    for (int32_t id = 40000; order.size() < 101; ++id) {
        v.type = PSFAttrTypeInteger;
        v.value.integer = id;
        // A failed write has to stop the test, or the noted order would no longer match the list.
        ASSERT_EQ(PSFSetFilterAttribute(f, id, &v), PSFSuccess);
        order.push_back(id);
        Locked<FpAttributeList> l(listOf(f));
        // Exactly 100 entries still fit the first capacity; the list grows only when one more is
        // put in.
        EXPECT_EQ(l->capacity, order.size() <= 100 ? 100 : 200);
    }
    Locked<FpAttributeList> l(listOf(f));
    ASSERT_EQ(l->count, 101);
    for (int32_t i = 0; i < 101; ++i) EXPECT_EQ(l->pairs()[i].id, order[size_t(i)]) << i;
    // The lock is given back before the next write to the same list.
    l.release();
    // Replacing a value keeps its place.
    v.value.integer = 1;
    // The record still has the integer type from the loop. Position 1 is an attribute from before
    // the growth, so a replacement that removed and appended would move it to the end.
    EXPECT_EQ(PSFSetFilterAttribute(f, order[1], &v), PSFSuccess);
    Locked<FpAttributeList> again(listOf(f));
    EXPECT_EQ(again->pairs()[1].id, order[1]);
    again.release();
    EXPECT_EQ(PSFFreeFilter(f), PSFSuccess);
}

TEST(KestraTexts, DoublesKeepSixDigitsAndAWholeNumberItsPoint) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.95, "0.95"},  {3.0, "3."},   {-2.0, "-2."}, {0.0, "0."}, {1.0 / 3.0, "0.333333"}, {1234567.0, "1.23457e+06"},
        {1e6, "1.e+06"}, {0.15, "0.15"}};
    // The point goes after the mantissa, before an exponent, so 1e6 becomes "1.e+06". 1234567
    // loses its last digit to the six-digit limit.
    for (const auto& c : cases) EXPECT_EQ(PsfDoubleToText(c.value), c.text) << c.value;
    // The unit is 1/65536: 1.5 * 65536 is 98304. For -1.00001 the product is about -65536.66,
    // which rounding down would make -65537.
    EXPECT_EQ(PsfToFixed16(1.5), 98304);
    EXPECT_EQ(PsfToFixed16(-1.00001), -65536); // truncated toward zero
    EXPECT_DOUBLE_EQ(PsfFromFixed16(98304), 1.5);
    EXPECT_EQ(PsfTextToLong("42abc"), 42);
}

TEST(KestraStamps, DateCopyrightAndTheAttributesOfANewFilter) {
    std::string date;
    // Months count from 0 and years from 1900, so month 1 is February and year 100 is 2000. The
    // formatted date has to add both offsets.
    const VxLocalTime fixed{3, 5, 9, 1, 1, 100}; // 09:05:03 on 1 February 2000
    FpFormatDate(fixed, date);
    EXPECT_EQ(date, "2000:02:01:09:05:03");
    FpFormatDate(VxLocalTime{59, 59, 23, 31, 11, 126}, date);
    EXPECT_EQ(date, "2026:12:31:23:59:59");

    std::string copyright;
    FpStampCopyright(copyright);
    VxLocalTime now{};
    VxGetLocalTime(&now);
    EXPECT_NE(copyright.find(std::to_string(now.yearsSince1900 + 1900)), std::string::npos);
    EXPECT_NE(copyright.find("All rights reserved"), std::string::npos);

    uint32_t length = 0;
    Handle list = 0;
    ASSERT_EQ(FpNewAttributeList(1, 18, 64, 32, length, list), FpOk);
    {
        Locked<FpAttributeList> l(list);
        // The list keeps the order in which the attributes were put in, which is not ascending.
        const int32_t ids[] = {2, 15, 17, 30000, 30004, 30003, 30002};
        ASSERT_EQ(l->count, 7);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(l->pairs()[i].id, ids[i]);
    }
    EXPECT_EQ(listText(list, 2), "0");
    EXPECT_EQ(listText(list, 30000), "1");
    EXPECT_EQ(listText(list, 30004), "18");
    EXPECT_EQ(listText(list, 30002), "32");
    // Only the length is checked, since the date is that of the run. With "17=" and the line feed,
    // these 19 characters make the 23 in the sum below.
    EXPECT_EQ(listText(list, 17).size(), 19u);
    // Each line is id, '=', value and a line feed; then the NUL.
    EXPECT_EQ(length, 4 + (4 + copyright.size()) + 23 + 8 + 9 + 9 + 9 + 1);
    EXPECT_EQ(length, FpAttributeTextLength(list));
    FpFreeAttributeList(list);
}

TEST(KestraLevels, ResamplerLevelSnapAndSmallest) {
    Handle list = 0;
    ASSERT_EQ(FpPutAttribute(list, kAttrLevels, "18"), FpOk);
    // Levels fall in steps of 0.05, from 1.0 at index 0 to 0.15 at index 17, one id for each.
    for (int i = 0; i < 18; ++i)
        ASSERT_EQ(FpPutAttribute(list, kAttrLevelList + i, PsfDoubleToText(1.0 - 0.05 * i).c_str()), FpOk);
    // The sign of a is ignored, and the index is that of the first level not above 1/|a|, not the
    // nearest. For 1.06 the inverse is about 0.943, so 0.95 is passed over and 0.90 at index 2 is
    // taken. For 10.0 no level is low enough and the last one is used.
    const struct {
        double a;
        int32_t index;
    } cases[] = {{1.0, 0}, {0.5, 0}, {-1.5, 7}, {1.5, 7}, {10.0, 17}, {1.04, 1}, {1.06, 2}};
    for (const auto& c : cases) {
        int32_t index = -9;
        EXPECT_EQ(FpResamplerLevel(list, PsfToFixed16(c.a), index), FpOk) << c.a;
        EXPECT_EQ(index, c.index) << c.a;
    }
    double smallest = 0;
    EXPECT_EQ(FpSmallestLevel(list, smallest), FpOk);
    EXPECT_DOUBLE_EQ(smallest, 0.15);
    double scale = 0.66;
    EXPECT_EQ(FpSnapScale(list, scale), FpOk);
    EXPECT_DOUBLE_EQ(scale, 0.65);
    // A scale below the smallest level is raised to it.
    scale = 0.001;
    EXPECT_EQ(FpSnapScale(list, scale), FpOk);
    EXPECT_DOUBLE_EQ(scale, 0.15);

    // A level that cannot be read, and a list without levels.
    ASSERT_EQ(FpPutAttribute(list, kAttrLevels, "19"), FpOk);
    int32_t index;
    EXPECT_EQ(FpResamplerLevel(list, PsfToFixed16(100.0), index), FpBadLevel);
    FpFreeAttributeList(list);
    list = 0;
    EXPECT_EQ(FpResamplerLevel(list, PsfToFixed16(2.0), index), FpBadLevel);
    ASSERT_EQ(FpPutAttribute(list, kAttrLevels, "0"), FpOk);
    EXPECT_EQ(FpSmallestLevel(list, smallest), FpBadLevel);
    FpFreeAttributeList(list);
}
