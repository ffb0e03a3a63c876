/*
 * Checks the host's list objects and its byte array against shared rules. checkPositionRule runs
 * on four list types; each call gets a factory for fresh entries and an accessor for the stored
 * entries. It checks where Add places entries and that refused positions throw host::Failure
 * without growing the list. Further cases check Item bounds and how ByteArray fits text to its set
 * size.
 */
#include <gtest/gtest.h>

#include "refhost/objects.hpp"

namespace {

// Position 0 appends, position 1 inserts before the first entry; nothing else is a position.
template <class List, class Make>
void checkPositionRule(List& list, Make make, const auto& entriesOf) {
    // Three distinct entries, so the checked order can tell them apart.
    const auto a = make();
    const auto b = make();
    const auto c = make();
    list.Add(a, host::positionAppend, 0);
    list.Add(b, host::positionAppend, 0);
    // c is added last but with positionFirst, so it lands before a, giving c, a, b.
    list.Add(c, host::positionFirst, 0);
    EXPECT_EQ(entriesOf(list), (std::vector{c, a, b}));
    // Only positionAppend and positionFirst are positions; 2 and -1 must be refused.
    EXPECT_THROW(list.Add(make(), 2, 0), host::Failure);
    EXPECT_THROW(list.Add(make(), -1, 0), host::Failure);
    EXPECT_EQ(entriesOf(list).size(), 3U) << "a refused entry is not added";
}

TEST(HostLists, HonourThePositionRule) {
    // Each list type gets its own factory, because each holds a different host interface.
    refhost::RefList refs;
    checkPositionRule(
        refs, [] { return host::Ref<host::IDDItemRef>(std::make_shared<refhost::ItemRef>()); },
        [](const refhost::RefList& l) { return l.entries; });

    refhost::DataItemList dataItems;
    checkPositionRule(
        dataItems, [] { return host::Ref<host::IDDDataItem>(std::make_shared<refhost::DataItem>()); },
        [](const refhost::DataItemList& l) { return l.entries; });

    refhost::ElementList elements;
    checkPositionRule(
        elements, [] { return host::Ref<host::IDDElement>(std::make_shared<refhost::Element>()); },
        [](const refhost::ElementList& l) { return l.entries; });

    refhost::MenuItemList menuItems;
    checkPositionRule(
        menuItems, [] { return host::Ref<host::IDDMenuItem>(std::make_shared<refhost::MenuItem>()); },
        [](const refhost::MenuItemList& l) { return l.entries; });
}

TEST(HostLists, ReadingOutsideAListFails) {
    refhost::RefList refs;
    refs.Add(std::make_shared<refhost::ItemRef>(), host::positionAppend, 0);
    // With one entry, index 0 is the only valid one; 1 is past the end and -1 is below it.
    EXPECT_NO_THROW((void)refs.Item(0));
    EXPECT_THROW((void)refs.Item(1), host::Failure);
    EXPECT_THROW((void)refs.Item(-1), host::Failure);
}

TEST(HostLists, CharacterArrayKeepsAtMostItsSize) {
    refhost::ByteArray text;
    // The size is set before the text, so the text is cut to it: "abcdef" keeps three characters.
    text.put_Size(3);
    text.put_Text("abcdef");
    EXPECT_EQ(text.get_Text(), "abc");
    EXPECT_EQ(text.get_Char(2), 'c');
    // Index 3 equals the size, so it is one past the last kept character.
    EXPECT_THROW((void)text.get_Char(3), host::Failure);
    // A shorter text replaces the whole content, so the result is "x", not "xbc".
    text.put_Text("x");
    EXPECT_EQ(text.get_Text(), "x");
}

}  // namespace
