// The block container against a plain string: blocks of eight units, so that every edit below
// crosses, fills, splits or empties blocks.
#include "block_vector.h"
#include "failing_new.h"

#include <gtest/gtest.h>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

using Small = richtext::BlockVector<char16_t, 8 * sizeof(char16_t)>;
static_assert(Small::blockCapacity == 8);

struct Edit {
    std::size_t at, erased;
    std::u16string inserted;
};

// What a reader of the container sees, each way it can be read, against `expected`; and that no
// block is empty or over full, and that no two neighbours at an edit would fit in one.
void expectHolds(const Small& v, const std::u16string& expected) {
    ASSERT_EQ(v.size(), expected.size());
    EXPECT_EQ(richtext::toString(v), expected);
    std::u16string byIndex, byRuns;
    for (std::size_t i = 0; i < v.size(); ++i)
        byIndex += v[i];
    EXPECT_EQ(byIndex, expected);
    std::size_t runs = 0;
    v.forEachRun(0, v.size(), [&](const char16_t* first, const char16_t* last, std::size_t index) {
        EXPECT_EQ(index, byRuns.size());
        EXPECT_GT(last - first, 0);
        EXPECT_LE(last - first, 8);
        byRuns.append(first, last);
        ++runs;
        return true;
    });
    EXPECT_EQ(byRuns, expected);
    EXPECT_EQ(runs, v.blockCount());
    // Any stretch, copied, whatever blocks it starts and ends in.
    for (std::size_t from = 0; from <= v.size(); from += 3)
        for (std::size_t n = 0; from + n <= v.size() && n < 40; n += 5) {
            std::u16string copied(n, u'?');
            v.copy(from, n, copied.data());
            EXPECT_EQ(copied, expected.substr(from, n)) << from << "+" << n;
        }
}

struct Script {
    const char* name;
    std::u16string start;
    std::vector<Edit> edits;
    std::size_t blocks; // after the edits
};

void PrintTo(const Script& script, std::ostream* out) {
    *out << script.name;
}

class BlockEdits : public testing::TestWithParam<Script> {};

TEST_P(BlockEdits, holdWhatAStringHolds) {
    const Script& script = GetParam();
    Small v;
    v.append(script.start.data(), script.start.size());
    std::u16string model = script.start;
    for (const Edit& e : script.edits) {
        v.erase(e.at, e.erased);
        v.insert(e.at, e.inserted.data(), e.inserted.size());
        model.erase(e.at, e.erased);
        model.insert(e.at, e.inserted);
        expectHolds(v, model);
    }
    EXPECT_EQ(v.blockCount(), script.blocks);
}

const std::u16string twenty = u"abcdefghijklmnopqrst"; // blocks of 8, 8 and 4

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockEdits,
    testing::Values(
        Script{"filledInOrder", twenty, {}, 3},
        Script{"typedIntoAFullBlockSplitsItThere", twenty, {{3, 0, u"X"}}, 4},
        Script{"typedAtTheEndOfABlockWithRoom", u"abcdefghij", {{10, 0, u"XY"}}, 2},
        Script{"typedAtTheEnd", twenty, {{20, 0, u"XYZW"}, {24, 0, u"V"}}, 4},
        // What would move a long part of a block splits it, and typing on moves nothing.
        Script{"typedBeforeALongPartOfABlock", twenty, {{16, 0, u"X"}, {17, 0, u"Y"}}, 4},
        Script{"aLongInsertFillsWholeBlocks", twenty, {{5, 0, std::u16string(30, u'x')}}, 8},
        Script{"theSplitTailJoinsAShortNextBlock", u"abcdefghi", {{7, 0, u"X"}}, 2},
        Script{"erasedWithinABlock", twenty, {{2, 3, u""}}, 3},
        Script{"erasedAcrossTwoBlocksJoinsThem", twenty, {{6, 6, u""}}, 2},
        Script{"erasedAcrossThreeBlocks", twenty, {{4, 14, u""}}, 1},
        Script{"aWholeBlockErased", twenty, {{8, 8, u""}}, 2},
        Script{"erasedAll", twenty, {{0, 20, u""}}, 0},
        Script{"erasedAllThenTyped", twenty, {{0, 20, u""}, {0, 0, u"z"}}, 1},
        Script{"replacedAcrossBlocks", twenty, {{6, 10, std::u16string(12, u'y')}}, 4},
        Script{"backspacesAtABlockStart", twenty, {{7, 1, u""}, {6, 1, u""}, {5, 1, u""}}, 3},
        Script{"typedIntoAnEmptyOne", u"", {{0, 0, u"a"}, {1, 0, u"bcdefghij"}}, 2}));

// Long runs of random edits, small and large, near and far, as a text area makes them.
TEST(BlockVector, randomEditsHoldWhatAStringHolds) {
    std::mt19937 random(21);
    Small v;
    std::u16string model;
    for (int step = 0; step < 3000; ++step) {
        const std::size_t at = model.empty() ? 0 : random() % (model.size() + 1);
        const std::size_t erased =
            random() % 3 == 0 ? std::min<std::size_t>(random() % 20, model.size() - at) : 0;
        std::u16string inserted(random() % 4 == 0 ? random() % 30 : random() % 3, u'\0');
        for (char16_t& c : inserted)
            c = char16_t(u'a' + random() % 26);
        v.erase(at, erased);
        v.insert(at, inserted.data(), inserted.size());
        model.erase(at, erased);
        model.insert(at, inserted);
        if (step % 50 == 0)
            expectHolds(v, model);
    }
    expectHolds(v, model);
}

// The room taken for an insert is all it needs: with no more memory to be had, it goes through,
// wherever it falls; and an insert that finds no room leaves the content as it was.
TEST(BlockVector, anInsertAfterReserveCannotRunOutOfMemory) {
    for (const std::size_t at : {0, 3, 8, 12, 20})
        for (const std::size_t n : {1, 5, 8, 9, 30}) {
            Small v;
            v.append(twenty.data(), twenty.size());
            const std::u16string inserted(n, u'x');
            v.reserve(n);
            {
                const test_support::ShortOfMemory none(1);
                v.insert(at, inserted.data(), inserted.size());
            }
            std::u16string expected = twenty;
            expected.insert(at, inserted);
            expectHolds(v, expected);

            // More than the blocks kept at hand hold.
            Small unreserved;
            unreserved.append(twenty.data(), twenty.size());
            const std::u16string more(n + 3 * Small::blockCapacity, u'y');
            {
                const test_support::ShortOfMemory none(1);
                EXPECT_THROW(unreserved.insert(at, more.data(), more.size()), std::bad_alloc);
            }
            EXPECT_EQ(richtext::toString(unreserved), twenty);
        }
}

} // namespace
