// TVariantList against a linear scan: IndexOf by shape and value, duplicates, deletions anywhere,
// AddRange, clearing and bad indexes.
#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <stdexcept>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "zn/VariantList.h"

namespace {
// Builds a node ID as a two-element array of book number and start date. TDateTime counts days, so
// small whole numbers serve as dates in the random test.
Variant Node(int book, TDateTime start) {
    return Variant::ArrayOf({Variant(book), Variant::FromDate(start)});
}
} // namespace

TEST(ZnVariantList, IndexOfFindsArrayNodeIDsByShapeAndValue) {
    const TDateTime d1 = EncodeDate(2011, 12, 1), d2 = EncodeDate(2011, 12, 8);
    TVariantList list;
    EXPECT_EQ(list.Add(Node(1, d1)), 0);
    EXPECT_EQ(list.Add(Node(1, d2)), 1);
    EXPECT_EQ(list.Add(Node(2, d1)), 2);
    EXPECT_EQ(list.IndexOf(Node(1, d2)), 1);
    // An equal node ID built separately, with the number of another integer type.
    EXPECT_EQ(list.IndexOf(Variant::ArrayOf({Variant(int64_t{2}), Variant::FromDate(d1)})), 2);
    // Book 3 was not added, so a node that agrees in the date alone does not match.
    EXPECT_EQ(list.IndexOf(Node(3, d1)), -1);
    EXPECT_EQ(list.IndexOf(Variant::ArrayOf({Variant(1)})), -1); // other shape
    EXPECT_EQ(list.IndexOf(Variant::ArrayOf({Variant(1), Variant::FromDate(d1), Variant()})), -1);
    EXPECT_EQ(list.IndexOf(Variant(1)), -1); // plain value
}

TEST(ZnVariantList, PlainValuesCompareTextWithLetterCase) {
    TVariantList list;
    list.Add(Variant("abc"));
    list.Add(Variant(5));
    EXPECT_EQ(list.IndexOf(Variant("abc")), 0);
    EXPECT_EQ(list.IndexOf(Variant("ABC")), -1);
    // Numbers compare by value across types, so 5.0 finds the integer 5, whereas text has to agree
    // in case.
    EXPECT_EQ(list.IndexOf(Variant(5.0)), 1);
    EXPECT_EQ(list.IndexOf(Variant::Null()), -1);
}

TEST(ZnVariantList, DeleteKeepsTheOrderAndTheIndexValid) {
    TVariantList list;
    for (int i = 0; i < 6; ++i)
        list.Add(Variant(i * 10));
    list.Delete(1); // 0 20 30 40 50
    list.Delete(3); // 0 20 30 50
    list.Delete(3); // 0 20 30   (the last)
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Get(0).ToInt(), 0);
    EXPECT_EQ(list.Get(1).ToInt(), 20);
    EXPECT_EQ(list.Get(2).ToInt(), 30);
    EXPECT_EQ(list.IndexOf(Variant(30)), 2);
    EXPECT_EQ(list.IndexOf(Variant(10)), -1);
    EXPECT_EQ(list.IndexOf(Variant(50)), -1);
    // After three deletions the new value lands at position 3, the current count, and not at 6.
    list.Add(Variant(40));
    EXPECT_EQ(list.IndexOf(Variant(40)), 3);
    list.Delete(0);
    // Removing the front entry moves each later one down by one, and lookups must follow: 40 goes
    // from 3 to 2.
    EXPECT_EQ(list.IndexOf(Variant(40)), 2);
    EXPECT_EQ(list.IndexOf(Variant(20)), 0);
}

TEST(ZnVariantList, DuplicatesAnswerTheFirstAndTheNextTakesOverWhenItGoes) {
    TVariantList list;
    list.Add(Variant("a"));
    list.Add(Variant("b"));
    list.Add(Variant("a"));
    EXPECT_EQ(list.IndexOf(Variant("a")), 0);
    list.Delete(0);
    // The second "a" stood at 2 and moved to 1 when the first went.
    EXPECT_EQ(list.IndexOf(Variant("a")), 1);
    list.Delete(1); // the last, with no other "a" left
    EXPECT_EQ(list.IndexOf(Variant("a")), -1);
    // The list is now b, b. Deleting the later one must not take the value itself out of the
    // lookup.
    list.Add(Variant("b"));
    list.Delete(1); // the last "b"; the first one stays findable
    EXPECT_EQ(list.IndexOf(Variant("b")), 0);
}

TEST(ZnVariantList, ClearAndBadIndexes) {
    TVariantList list;
    list.Add(Variant(1));
    // With one entry, 1 is the first index past the end.
    EXPECT_THROW(list.Get(1), EListError);
    EXPECT_THROW(list.Get(-1), EListError);
    EXPECT_THROW(list.Delete(1), EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOf(Variant(1)), -1);
    // A cleared list is usable again and counts from 0.
    list.Add(Variant(2));
    EXPECT_EQ(list.IndexOf(Variant(2)), 0);
}

TEST(ZnVariantList, MatchesALinearScanThroughARandomRunOfEdits) {
    TVariantList list;
    std::vector<Variant> model;
    unsigned seed = 7;
    // A small generator with a fixed seed, so a failing step can be repeated. It gives 0 to 32767,
    // taken from the upper bits of the state.
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) & 0x7fff);
    };
    for (int step = 0; step < 3000; ++step) {
        const int op = next() % 4;
        // Of four equally likely choices two add, one deletes and one looks up, so the list tends
        // to grow. An empty list forces an add, which also keeps the deletion below from taking a
        // remainder by zero.
        if (op < 2 || model.empty()) {
            // Twenty books and five days allow 100 different nodes, so duplicates are frequent.
            // C++ leaves open which argument is drawn first, but list and model receive the same
            // value either way.
            const Variant v = Node(next() % 20, next() % 5);
            list.Add(v);
            model.push_back(v);
        } else if (op == 2) {
            // Half the deletions take the last entry, which updates the index in place.
            const int n = static_cast<int>(model.size());
            const int i = next() % 2 ? n - 1 : next() % n;
            list.Delete(i);
            model.erase(model.begin() + i);
        } else {
            const Variant probe = Node(next() % 20, next() % 5);
            int expected = -1;
            // The scan stops at the first match, which is the answer IndexOf owes when there are
            // duplicates.
            for (size_t i = 0; i < model.size(); ++i)
                if (model[i] == probe) {
                    expected = static_cast<int>(i);
                    break;
                }
            ASSERT_EQ(list.IndexOf(probe), expected) << "step " << step;
        }
    }
}

// Ranges large enough for the grouped rebuild, appended to an empty list, to one with holes, and
// without a rebuild: every entry found where a scan from the front finds it, duplicates included.
TEST(ZnVariantList, AddRangeMatchesAddsOneByOne) {
    TVariantList list;
    std::vector<Variant> model;
    const auto append = [&](int from, int count) {
        std::vector<Variant> range;
        for (int i = from; i < from + count; ++i)
            range.push_back(Node(i % 7000, i % 3)); // repeats after 21,000
        model.insert(model.end(), range.begin(), range.end());
        list.AddRange(std::move(range));
        EXPECT_TRUE(range.empty());
    };
    append(0, 6000);
    for (int i = 5990; i >= 10; i -= 10) { // holes everywhere but the end
        list.Delete(i);
        model.erase(model.begin() + i);
    }
    append(6000, 20000); // grows the index
    append(26000, 3);    // fits the index as it is
    ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
    for (int k = 0; k < 7000; k += 13)
        for (int b = 0; b < 3; ++b) {
            const Variant probe = Node(k, b);
            const auto it = std::find(model.begin(), model.end(), probe);
            ASSERT_EQ(list.IndexOf(probe), it == model.end() ? -1 : static_cast<int>(it - model.begin()))
                << k << "," << b;
        }
    for (int i = 0; i < list.Count(); i += 997)
        EXPECT_EQ(list.Get(i), model[static_cast<size_t>(i)]);
}

// A producer that fails part way leaves what it had handed over in the list, found by IndexOf.
TEST(ZnVariantList, AddRangeThatThrowsKeepsTheIndexOfWhatItAdded) {
    TVariantList list;
    list.Add(Node(9, 9));
    EXPECT_THROW(list.AddRange(3,
                               [](auto add) {
                                   add(Node(1, 1));
                                   add(Node(2, 2));
                                   throw std::runtime_error("handler failed");
                               }),
                 std::runtime_error);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IndexOf(Node(2, 2)), 2);
    EXPECT_EQ(list.IndexOf(Node(9, 9)), 0);
}

// The index is sized from the count a range announces: a range that brings more (the table is
// rebuilt at its end) or far fewer (the table shrinks) still finds every entry, and later additions
// and deletions keep it right.
TEST(ZnVariantList, AddRangeOfMoreOrFewerThanAnnounced) {
    struct Case {
        int before, announced, added;
    };
    for (const Case c : {Case{0, 10, 6000}, Case{3, 0, 40}, Case{0, 50000, 5}, Case{100, 6000, 6000}}) {
        TVariantList list;
        std::vector<Variant> model;
        for (int i = 0; i < c.before; ++i) {
            model.push_back(Node(i % 50, 40000 + i));
            list.Add(model.back());
        }
        list.AddRange(static_cast<size_t>(c.announced), [&](auto add) {
            for (int i = 0; i < c.added; ++i) {
                model.push_back(Node(i % 70, 50000 + i % 3000)); // repeats after 3,000 (and 70)
                add(model.back());
            }
        });
        model.push_back(Node(1, 1));
        list.Add(model.back());
        list.Delete(0);
        model.erase(model.begin());
        ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
        for (size_t i = 0; i < model.size(); i += 7) {
            const auto first = std::find(model.begin(), model.end(), model[i]);
            ASSERT_EQ(list.IndexOf(model[i]), static_cast<int>(first - model.begin()))
                << c.before << "/" << c.announced << "/" << c.added << " at " << i;
        }
        EXPECT_EQ(list.IndexOf(Node(99, 1)), -1);
    }
}

// Equality across kinds is not transitive: " 1" and "1" both equal the number 1 but not each
// other, and node IDs read once as text and once as numbers and dates mix the same way. IndexOf
// must still answer what a scan from the front answers.
TEST(ZnVariantList, MatchesALinearScanWhenKindsCompareEqualAcrossEachOther) {
    const TDateTime day = EncodeDate(2011, 12, 1);
    // The pool gathers values that are equal to some of the others but not to all of them: the
    // number 1 in several types and spellings, one day as date, number and text, and node IDs
    // mixing these. Currency counts ten-thousandths, so 10000 there is 1.
    const std::vector<Variant> pool = {
        Variant(1),
        Variant(int64_t{1}),
        Variant(1.0),
        Variant("1"),
        Variant(" 1"),
        Variant("1 "),
        Variant("1.0"),
        Variant("01"),
        Variant(Currency{10000}),
        Variant(Decimal{10, 1}),
        Variant(true),
        Variant(-1),
        Variant("-1"),
        Variant("True"),
        Variant("true"),
        Variant::FromDate(day),
        Variant(day),
        Variant("2011-12-01"),
        Variant(" 2011-12-01"),
        Variant("a"),
        Variant("A"),
        Variant::Null(),
        Variant(),
        Variant(""),
        Variant::ArrayOf({Variant(1), Variant::FromDate(day)}),
        Variant::ArrayOf({Variant("1"), Variant("2011-12-01")}),
        Variant::ArrayOf({Variant(" 1"), Variant(day)}),
        Variant::ArrayOf({Variant(1.0), Variant(" 2011-12-01")}),
    };
    // Each seed gives its own run of 4000 steps, and the trace names the seed of a failing one.
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // A plain remainder gives the same picks with any standard library, which
        // uniform_int_distribution does not promise.
        const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
        TVariantList list;
        std::vector<Variant> model;
        for (int step = 0; step < 4000; ++step) {
            const size_t op = pick(10);
            // Out of ten, 0 to 3 add, 4 to 6 delete and 7 to 9 look up.
            if (op < 4 || model.empty()) {
                const Variant& v = pool[pick(pool.size())];
                // Add returns the new position, which is the model's size before its own
                // push_back, so this check has to come first.
                ASSERT_EQ(list.Add(v), static_cast<int>(model.size()));
                model.push_back(v);
            } else if (op < 7) {
                const size_t i = pick(model.size());
                list.Delete(static_cast<int>(i));
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                const Variant& probe = pool[pick(pool.size())];
                int expected = -1;
                for (size_t i = 0; i < model.size() && expected < 0; ++i)
                    if (model[i].Equals(probe, false)) expected = static_cast<int>(i);
                ASSERT_EQ(list.IndexOf(probe), expected)
                    << "step " << step << ", probe '" << probe.ToString() << "'";
                if (!model.empty()) {
                    const size_t i = pick(model.size());
                    // Compares one random position as well, since lookups alone would not show an
                    // entry that Get returns from the wrong place.
                    ASSERT_TRUE(list.Get(static_cast<int>(i)).Equals(model[i], false)) << "step " << step;
                }
            }
            ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
        }
    }
}

// Deselecting in the middle of a long selection leaves holes that are compacted later; positions
// and lookups stay exact through it.
TEST(ZnVariantList, DeletionsInTheMiddleOfALongListKeepPositions) {
    TVariantList list;
    for (int i = 0; i < 1000; ++i)
        list.Add(Variant(i));
    // Going downwards, the entries not yet visited still stand at the index equal to their value,
    // so i serves as both. The loop starts at 998 and so spares 999, which the test would
    // otherwise remove.
    for (int i = 998; i >= 0; --i) // two of every three go, enough for the holes to be compacted
        if (i % 3 != 1) list.Delete(i);
    // What stays is 1, 4, 7 up to 997, which is 333 values, and 999 at the end.
    ASSERT_EQ(list.Count(), 334);
    for (int k = 0; k < 333; ++k) {
        ASSERT_EQ(list.Get(k).ToInt(), 3 * k + 1);
        ASSERT_EQ(list.IndexOf(Variant(3 * k + 1)), k);
        ASSERT_EQ(list.IndexOf(Variant(3 * k)), -1);
    }
    EXPECT_EQ(list.IndexOf(Variant(999)), 333);
    list.Delete(333);
    list.Delete(0);
    list.Add(Variant(-5));
    // Deleting 999 and then 1 leaves 332 entries, so the new one gets position 332, right behind
    // 997.
    EXPECT_EQ(list.IndexOf(Variant(-5)), 332);
    EXPECT_EQ(list.Get(331).ToInt(), 997);
    EXPECT_EQ(list.IndexOf(Variant(4)), 0);
}

// Entries of different sizes and kinds read back as they were added, through deletions that leave
// holes, the compaction those force, and deletions at the end.
TEST(ZnVariantList, EntriesOfEveryShapeReadBackThroughCompaction) {
    TVariantList list;
    std::vector<Variant> model;
    for (int i = 0; i < 400; ++i) {
        Variant v;
        switch (i % 4) {
        case 0:
            v = Node(i, EncodeDate(2011, 12, 1) + i);
            break;
        case 1:
            v = Variant(std::string(static_cast<size_t>(i % 37), 'x') + "运作期" + std::to_string(i));
            break;
        case 2:
            v = Variant::ArrayOf({Variant::Null(), Variant(Currency{i}), Variant(std::to_string(i))});
            break;
        default:
            v = Variant(Decimal{i, 2});
        }
        list.Add(v);
        model.push_back(v);
    }
    for (int i = 398; i > 0; --i) { // two in three go: the holes outnumber the entries
        if (i % 3 == 0) continue;
        list.Delete(i);
        model.erase(model.begin() + i);
    }
    list.Delete(list.Count() - 1);
    model.pop_back();
    list.Add(Variant("after"));
    model.push_back(Variant("after"));
    ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
    for (int i = 0; i < list.Count(); ++i) {
        const Variant got = list.Get(i);
        EXPECT_EQ(got.VarType(), model[static_cast<size_t>(i)].VarType()) << i;
        EXPECT_EQ(got, model[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(list.IndexOf(model[static_cast<size_t>(i)]), i);
    }
}
